// Edge links, facing flags and the stencil shadow volume of a mesh.
#include "gfx3d/shadow_volumes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace vantrel {

namespace {

constexpr float WELD_DISTANCE = 0.00001f;

// A cell of the welding grid; two positions that weld lie in the same or neighbouring cells.
int64_t cellOf(float coordinate) {
  // The cell size equals the tolerance, so positions that weld sit at most one cell apart per
  // axis: 0.000019 (cell 1) and 0.000021 (cell 2) are neighbours. The clamp keeps the cast defined
  // and leaves room for the ±1 offsets. A NaN fails both tests and goes to the lowest cell.
  const double cell = std::floor(static_cast<double>(coordinate) / WELD_DISTANCE);
  constexpr double LIMIT = 4.0e18;
  if (!(cell > -LIMIT)) return static_cast<int64_t>(-LIMIT);
  if (!(cell < LIMIT)) return static_cast<int64_t>(LIMIT);
  return static_cast<int64_t>(cell);
}

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey& other) const { return x == other.x && y == other.y && z == other.z; }
};

struct CellHash {
  std::size_t operator()(const CellKey& key) const {
    // A collision only costs extra comparisons, because operator== decides the match.
    uint64_t h = static_cast<uint64_t>(key.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(key.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(key.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

bool welds(const VertexRecord& a, const VertexRecord& b) {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(a.position[i] - b.position[i]) < WELD_DISTANCE)) return false;
  }
  return true;
}

bool facesLight(const VertexRecord* corners, const float light[3]) {
  const float* a = corners[0].position;
  const float* b = corners[1].position;
  const float* c = corners[2].position;
  const float ca[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const float ba[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  // For A(0,0,0), B(1,0,0), C(0,1,0) the normal is (0,0,-1). A light at (0,0,-5) gives a dot
  // product of 5 with the centroid-to-light vector, so the triangle faces it. A degenerate
  // triangle gives 0 and counts as facing.
  const float normal[3] = {ca[1] * ba[2] - ca[2] * ba[1], ca[2] * ba[0] - ca[0] * ba[2], ca[0] * ba[1] - ca[1] * ba[0]};
  float toLight = 0;
  for (int i = 0; i < 3; ++i) toLight += normal[i] * (light[i] - (a[i] + b[i] + c[i]) / 3);
  return toLight >= 0;
}

void pushPoint(std::vector<float>& out, const float* p) { out.insert(out.end(), {p[0], p[1], p[2], 1}); }

// The point seen from the light pushed to infinity: (p - light, 0).
void pushFar(std::vector<float>& out, const float* p, const float light[3]) {
  out.insert(out.end(), {p[0] - light[0], p[1] - light[1], p[2] - light[2], 0});
}

}  // namespace

std::vector<int> weldVertices(const std::vector<VertexRecord>& triangles) {
  std::vector<int> welded(triangles.size());
  std::unordered_map<CellKey, std::vector<int>, CellHash> cells;
  cells.reserve(triangles.size());
  for (std::size_t v = 0; v < triangles.size(); ++v) {
    const float* p = triangles[v].position;
    const CellKey key{cellOf(p[0]), cellOf(p[1]), cellOf(p[2])};
    // Only lower indices can match, so each vertex starts as its own match and the 27 surrounding
    // cells can only lower it.
    int match = static_cast<int>(v);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          auto found = cells.find({key.x + dx, key.y + dy, key.z + dz});
          if (found == cells.end()) continue;
          // Each cell lists its vertices in rising order: the first that welds is its lowest.
          for (int other : found->second) {
            if (other >= match) break;
            if (welds(triangles[static_cast<std::size_t>(other)], triangles[v])) {
              match = other;
              break;
            }
          }
        }
      }
    }
    welded[v] = match;
    // The vertex is added after the search, so it never meets itself and every cell list stays in
    // rising index order.
    cells[key].push_back(static_cast<int>(v));
  }
  return welded;
}

void buildEdgeLinks(MeshObjectX& mesh) {
  if (mesh.frames.empty()) return;
  const std::vector<VertexRecord>& triangles = mesh.frames[0].triangles;
  // Records beyond the last full triangle are ignored: 10 records give 9 edges.
  const std::size_t edgeCount = triangles.size() - triangles.size() % 3;
  // When the sizes match, the links are kept even if frame 0's positions have changed.
  if (mesh.edgeLinks.size() == edgeCount) return;
  const std::vector<int> welded = weldVertices(triangles);
  mesh.edgeLinks.assign(edgeCount, EdgeLink{});
  // Every edge under its two welded vertices, lowest first, in triangle order.
  auto keyOf = [&](std::size_t edge) {
    // The next corner in the same triangle: edge 4 gives 3 + 2 = 5, and edge 5 wraps to 3.
    const std::size_t next = edge - edge % 3 + (edge % 3 + 1) % 3;
    const uint64_t a = static_cast<uint32_t>(welded[edge]), b = static_cast<uint32_t>(welded[next]);
    return a < b ? (a << 32) | b : (b << 32) | a;
  };
  std::unordered_map<uint64_t, std::vector<uint32_t>> edgesAt;
  edgesAt.reserve(edgeCount);
  for (std::size_t edge = 0; edge < edgeCount; ++edge) edgesAt[keyOf(edge)].push_back(static_cast<uint32_t>(edge));
  for (std::size_t edge = 0; edge < edgeCount; ++edge) {
    if (mesh.edgeLinks[edge].neighbourTriangle != -1) continue;
    const int32_t triangle = static_cast<int32_t>(edge / 3);
    for (uint32_t other : edgesAt[keyOf(edge)]) {
      const int32_t otherTriangle = static_cast<int32_t>(other / 3);
      // Linking only later triangles also skips a second edge of this same triangle on the same
      // welded pair.
      if (otherTriangle <= triangle) continue;
      mesh.edgeLinks[edge].neighbourTriangle = otherTriangle;
      mesh.edgeLinks[other].neighbourTriangle = triangle;
    }
  }
}

void computeFacingFlags(MeshObjectX& mesh, const Frame& frame, const float light[3]) {
  // Without edge links this is 0, so no flags are made and drawShadowVolume draws nothing.
  const std::size_t triangleCount = std::min(frame.triangles.size(), mesh.edgeLinks.size()) / 3;
  mesh.facingFlags.resize(triangleCount);
  for (std::size_t t = 0; t < triangleCount; ++t) mesh.facingFlags[t] = facesLight(&frame.triangles[t * 3], light) ? 1 : 0;
  for (std::size_t t = 0; t < triangleCount; ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      EdgeLink& link = mesh.edgeLinks[t * 3 + k];
      const int32_t across = link.neighbourTriangle;
      const bool acrossFaces = across >= 0 && static_cast<std::size_t>(across) < triangleCount && mesh.facingFlags[across];
      // Only the lit side is flagged; the unlit neighbour's copy of the same edge stays 0.
      link.silhouette = mesh.facingFlags[t] && !acrossFaces ? 1 : 0;
    }
  }
}

void drawShadowVolume(const MeshObjectX& mesh, const Frame& frame, const float light[3]) {
  const std::size_t triangleCount = mesh.facingFlags.size();
  if (triangleCount == 0 || frame.triangles.size() < triangleCount * 3) return;
  std::vector<float> quads, caps;
  for (std::size_t t = 0; t < triangleCount; ++t) {
    const VertexRecord* corners = &frame.triangles[t * 3];
    if (!mesh.facingFlags[t]) {
      for (int k = 0; k < 3; ++k) pushFar(caps, corners[k].position, light);
      continue;
    }
    // Lit triangles form the near cap at their own positions, and unlit ones (above) form the far
    // cap at infinity.
    for (int k = 0; k < 3; ++k) pushPoint(caps, corners[k].position);
    for (int k = 0; k < 3; ++k) {
      if (!mesh.edgeLinks[t * 3 + static_cast<std::size_t>(k)].silhouette) continue;
      const float* from = corners[k].position;
      const float* to = corners[(k + 1) % 3].position;
      pushPoint(quads, to);
      pushPoint(quads, from);
      pushFar(quads, from, light);
      pushFar(quads, to, light);
    }
  }
  // Only the cull face and stencil operation are set here. Culling, the stencil test and depth
  // state come from the caller, and GL_FRONT culling with decrement stays selected afterwards.
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLenum faces[2] = {GL_BACK, GL_FRONT};
  const GLenum operations[2] = {GL_INCR, GL_DECR};
  for (int pass = 0; pass < 2; ++pass) {
    glCullFace(faces[pass]);
    // The stencil changes only where the depth test passes: front faces increment it in the first
    // pass, and back faces decrement it in the second.
    glStencilOp(GL_KEEP, GL_KEEP, operations[pass]);
    if (!quads.empty()) {
      glVertexPointer(4, GL_FLOAT, 0, quads.data());
      glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quads.size() / 4));
    }
    if (!caps.empty()) {
      glVertexPointer(4, GL_FLOAT, 0, caps.data());
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(caps.size() / 4));
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace vantrel
