// The collision commands over the slots' meshes, and their debug outlines.
#include "gfx3d/collision_queries.h"

#include <cmath>

#include "core/project_settings.h"
#include "gfx3d/collision_math.h"
#include "gfx3d/object_slot.h"
#include "gfx3d/scene3d.h"

namespace vantrel {

namespace {

constexpr int HIT_RED = 0x0000ff;
constexpr int MISS_GREEN = 0x00ff00;
constexpr int BEHIND_YELLOW = 0x00ffff;
constexpr float SHORTEST_DIRECTION_SQUARED = 1e-7f;
constexpr float MISSED_RAY_LENGTH = 1000;

// The mesh's frame as the queries see it; false when the mesh lacks the frame or the frame
// holds fewer than three triangle vertices.
bool collisionFrame(const MeshObjectX& mesh, int frameIndex, CollisionFrame& view) {
  // Fails for an index outside the frame list, and for a frame holding two or fewer triangle
  // vertices. The view points into the frame's records rather than copying them, and the stride is
  // counted in floats: a 92-byte record gives 23.
  if (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= mesh.frames.size()) return false;
  const Frame& frame = mesh.frames[static_cast<std::size_t>(frameIndex)];
  if (frame.triangles.size() <= 2) return false;
  view.vertices = frame.triangles.front().position;
  view.vertexCount = static_cast<int>(frame.triangles.size());
  view.strideFloats = static_cast<int>(sizeof(VertexRecord) / sizeof(float));
  for (int i = 0; i < 3; ++i) view.centre[i] = frame.boundingCentre[i];
  view.radius = frame.boundingRadius;
  return true;
}

// The scene for a query, with the last hit forgotten; null without a scene.
Verivure3D* queryScene() {
  // Each query clears the remembered triangle first, so a miss leaves none remembered rather than
  // an earlier query's hit.
  Verivure3D* scene = scene3D();
  if (scene) scene->lastHitTriangle = NO_TRIANGLE;
  return scene;
}

bool debugShapes() { return projectSettings().debugMode != 0; }

void drawSegments(const std::vector<Segment>& segments, bool hit) {
  for (const Segment& s : segments) {
    // Hits draw with width 5, misses with width 1.
    drawLine3D(s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2], hit ? 5 : 1, hit ? HIT_RED : MISS_GREEN);
  }
}

}  // namespace

bool collideSphere(int slotIndex, int frame, double radius, double x, double y, double z) {
  Verivure3D* scene = queryScene();
  if (!scene) return false;
  const float world[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  const float r = static_cast<float>(radius);
  bool hit = false;
  if (ObjectSlot* slot = objectSlot(slotIndex)) {
    float centre[3];
    // The world centre is carried into the mesh's coordinates by the inverted transform. The
    // radius is not rescaled, since the inverse is taken as a rigid motion.
    carryPoint(rigidInverse(currentTransform(*scene)), world, centre);
    for (const MeshObjectX& mesh : slot->meshes) {
      CollisionFrame view;
      int vertex = NO_TRIANGLE;
      // Meshes lacking the frame are skipped. The loop stops at the first hit, so later meshes are
      // never tested and the remembered vertex belongs to that mesh.
      if (!collisionFrame(mesh, frame, view) || !sphereHitsFrame(view, centre, r, vertex)) continue;
      scene->lastHitTriangle = vertex;
      hit = true;
      break;
    }
  }
  // The outline is drawn at the world position even when the slot does not exist.
  if (debugShapes()) drawSegments(wireSphereSegments(world, r), hit);
  return hit;
}

bool collideBox(int slotIndex, int frame, double x, double y, double z, double width, double height, double depth) {
  Verivure3D* scene = queryScene();
  if (!scene) return false;
  const float world[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  const float size[3] = {static_cast<float>(width), static_cast<float>(height), static_cast<float>(depth)};
  bool hit = false;
  if (ObjectSlot* slot = objectSlot(slotIndex)) {
    // The inverse is computed once and shared by the centre and the three half axes.
    const Matrix4 inverse = rigidInverse(currentTransform(*scene));
    float centre[3], halfAxes[3][3];
    carryPoint(inverse, world, centre);
    for (int axis = 0; axis < 3; ++axis) {
      // Each world half extent becomes a vector in mesh coordinates: carry the face centre across,
      // then subtract the carried centre so the translation cancels. For width 4, the end point is
      // x + 2, giving a half axis of length 2 turned by the rotation.
      float end[3] = {world[0], world[1], world[2]};
      end[axis] += size[axis] / 2;
      carryPoint(inverse, end, halfAxes[axis]);
      for (int i = 0; i < 3; ++i) halfAxes[axis][i] -= centre[i];
    }
    for (const MeshObjectX& mesh : slot->meshes) {
      CollisionFrame view;
      int vertex = NO_TRIANGLE;
      if (!collisionFrame(mesh, frame, view) || !boxHitsFrame(view, centre, halfAxes, vertex)) continue;
      scene->lastHitTriangle = vertex;
      hit = true;
      break;
    }
  }
  if (debugShapes()) drawSegments(boxEdgeSegments(world, size[0], size[1], size[2]), hit);
  return hit;
}

bool collideSphereWithBox(double x, double y, double z, double radius, double width, double height, double depth) {
  // Takes the scene directly, so the triangle remembered by an earlier query stays as it was.
  Verivure3D* scene = scene3D();
  if (!scene) return false;
  const float world[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  float centre[3];
  carryPoint(rigidInverse(currentTransform(*scene)), world, centre);
  return sphereHitsCentredBox(centre, static_cast<float>(radius), static_cast<float>(width),
                              static_cast<float>(height), static_cast<float>(depth));
}

double castRay(int slotIndex, int frame, double x, double y, double z, double dirX, double dirY, double dirZ) {
  Verivure3D* scene = queryScene();
  if (!scene) return 0;
  const float origin[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  float direction[3] = {static_cast<float>(dirX), static_cast<float>(dirY), static_cast<float>(dirZ)};
  const float squared = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
  // A direction whose squared length is at most 1e-7 is left as given, which avoids dividing by a
  // near-zero length.
  if (squared > SHORTEST_DIRECTION_SQUARED) {
    const float length = std::sqrt(squared);
    for (float& value : direction) value /= length;
  }
  float best = 0;
  if (ObjectSlot* slot = objectSlot(slotIndex)) {
    const Matrix4 inverse = rigidInverse(currentTransform(*scene));
    // The point one unit ahead is carried across with the origin. Their difference is the
    // mesh-space step, which stays unit length under a rigid inverse.
    const float ahead[3] = {origin[0] + direction[0], origin[1] + direction[1], origin[2] + direction[2]};
    float start[3], step[3];
    carryPoint(inverse, origin, start);
    carryPoint(inverse, ahead, step);
    for (int i = 0; i < 3; ++i) step[i] -= start[i];
    for (const MeshObjectX& mesh : slot->meshes) {
      CollisionFrame view;
      if (!collisionFrame(mesh, frame, view)) continue;
      int vertex = NO_TRIANGLE;
      const float distance = rayHitsFrame(view, start, step, vertex);
      // Each mesh's distance is compared with the best so far, starting from 0 (no hit). Only a
      // better distance replaces it and updates the remembered vertex.
      if (!rayDistanceIsBetter(distance, best)) continue;
      best = distance;
      scene->lastHitTriangle = vertex;
    }
  }
  if (debugShapes()) {
    // A miss is drawn 1000 units long. A negative distance scales the unit direction backwards, so
    // the line runs behind the origin.
    const float length = best != 0 ? best : MISSED_RAY_LENGTH;
    const int colour = best > 0 ? MISS_GREEN : (best < 0 ? BEHIND_YELLOW : HIT_RED);
    drawLine3D(origin[0], origin[1], origin[2], origin[0] + direction[0] * length, origin[1] + direction[1] * length,
               origin[2] + direction[2] * length, best != 0 ? 5 : 1, colour);
  }
  return best;
}

int lastCollisionTriangle() {
  Verivure3D* scene = scene3D();
  // The remembered value is a vertex index and each triangle takes three consecutive vertices, so
  // dividing by 3 gives the triangle. For example, vertex 7 is triangle 2.
  return scene ? scene->lastHitTriangle / 3 : 0;
}

}  // namespace vantrel
