// The object-slot commands: load and save through the mesh files, building by commands with
// the frame-size check, scaling and the triangle queries.
#include "gfx3d/object_commands.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "core/errors.h"
#include "files/appended_archive.h"
#include "gfx3d/mesh_files.h"
#include "gfx3d/scene3d.h"

namespace vantrel {

namespace {

// startObjectFrame accepts frames 0 up to one less than this, so frames.resize can grow the list
// to at most 65536 frames.
constexpr int FRAME_LIMIT = 65536;

// The mesh of the slot being built, or null outside a building phase (or when a load has
// emptied that slot meanwhile).
MeshObjectX* meshBeingBuilt(Verivure3D& scene) {
  // A buildSlot of -1 makes objectSlot return null. A slot with no mesh or no frame has nowhere to
  // append nodes.
  ObjectSlot* slot = objectSlot(scene.buildSlot);
  if (!slot || slot->meshes.empty() || slot->meshes[0].frames.empty()) return nullptr;
  return &slot->meshes[0];
}

// Frames out of range are ignored. If an append fails, the whole node list is dropped and its
// storage is released, so the failure shows as an emptied frame rather than one short by a single
// node.
void appendNode(MeshObjectX& mesh, int frame, const VertexRecord& node) {
  if (frame < 0 || static_cast<size_t>(frame) >= mesh.frames.size()) return;
  std::vector<VertexRecord>& nodes = mesh.frames[static_cast<size_t>(frame)].nodes;
  try {
    nodes.push_back(node);
  } catch (const std::bad_alloc&) {
    std::vector<VertexRecord>().swap(nodes);
  }
}

// Each component is multiplied and then the vector is renormalised. For example, (0, 1, 0) scaled
// by (2, 3, 4) becomes (0, 3, 0), which has length 3 and returns to (0, 1, 0). A squared length of
// 1e-7 or less, such as a zero vector, is left unnormalised.
void scaleDirection(float direction[3], const float s[3]) {
  float squared = 0;
  for (int k = 0; k < 3; ++k) {
    direction[k] *= s[k];
    squared += direction[k] * direction[k];
  }
  if (squared <= 1e-7f) return;
  float length = std::sqrt(squared);
  for (int k = 0; k < 3; ++k) direction[k] /= length;
}

void scaleVertex(VertexRecord& vertex, const float s[3]) {
  for (int k = 0; k < 3; ++k) vertex.position[k] *= s[k];
  scaleDirection(vertex.normal, s);
  scaleDirection(vertex.tangent, s);
  scaleDirection(vertex.binormal, s);
}

}  // namespace

int findFreeObjectSlot() {
  Verivure3D* scene = scene3D();
  if (!scene) return -1;
  for (size_t i = 0; i < scene->slots.size(); ++i) {
    if (!scene->slots[i].used) return static_cast<int>(i);
  }
  return -1;
}

// A name that cannot be resolved returns before the slot is touched. The name as given is passed
// as the folder name, so a scene file's entries are prefixed with its folder as written.
void loadObject(const StringValue& name, int slot) {
  ObjectSlot* target = objectSlot(slot);
  char resolved[1024];
  if (!target || !resolveFileName(mainArchive(), name.text(), resolved, true)) return;
  loadObjectFile(*target, resolved, name.text());
}

// Only meshes[0] is written, so a multi-mesh slot saves just its first mesh.
int saveObject(const StringValue& name, int slot) {
  ObjectSlot* source = objectSlot(slot);
  if (!source || !source->used || source->meshes.empty()) return 0;
  return saveMeshFile(source->meshes[0], name.text()) ? 1 : 0;
}

// buildSlot is set after emptyObjectSlot, which clears buildSlot when it names this slot.
void startObject(int slot) {
  Verivure3D* scene = scene3D();
  ObjectSlot* target = objectSlot(slot);
  if (!scene || !target) return;
  emptyObjectSlot(*target);
  target->meshes.emplace_back();
  target->meshes[0].frames.emplace_back();
  scene->buildSlot = slot;
  scene->buildFrame = 0;
  appendNode(target->meshes[0], 0, makeVertex(SEPARATOR_STRIP));
}

// Resizing also creates every frame in between. For example, selecting frame 3 after frame 0 adds
// frames 1 and 2 with no nodes, and endObject rejects the mesh unless they are selected and
// filled.
void startObjectFrame(int frame) {
  Verivure3D* scene = scene3D();
  MeshObjectX* mesh = scene ? meshBeingBuilt(*scene) : nullptr;
  if (!mesh || frame < 0 || frame >= FRAME_LIMIT) return;
  const size_t index = static_cast<size_t>(frame);
  try {
    if (mesh->frames.size() <= index) mesh->frames.resize(index + 1);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Each frame begins as frame 0 does, with its separator.
  if (mesh->frames[index].nodes.empty() && !mesh->frames[0].nodes.empty()) {
    appendNode(*mesh, frame, mesh->frames[0].nodes[0]);
  }
  scene->buildFrame = frame;
}

void startObjectStrip() {
  Verivure3D* scene = scene3D();
  MeshObjectX* mesh = scene ? meshBeingBuilt(*scene) : nullptr;
  if (mesh) appendNode(*mesh, scene->buildFrame, makeVertex(SEPARATOR_STRIP));
}

void addObjectVertex(double x, double y, double z, double u, double v, int colour) {
  Verivure3D* scene = scene3D();
  MeshObjectX* mesh = scene ? meshBeingBuilt(*scene) : nullptr;
  if (!mesh) return;
  VertexRecord node = makeVertex(colour);
  node.position[0] = static_cast<float>(x);
  node.position[1] = static_cast<float>(y);
  node.position[2] = static_cast<float>(z);
  node.uv[0] = static_cast<float>(u);
  node.uv[1] = static_cast<float>(-v);
  appendNode(*mesh, scene->buildFrame, node);
  // The printed count includes the separator. The first vertex of frame 0 therefore prints "0 2".
  char line[48];
  std::snprintf(line, sizeof line, "%d %d\n", scene->buildFrame,
                static_cast<int>(mesh->frames[static_cast<size_t>(scene->buildFrame)].nodes.size()));
  printOutput(line);
}

void endObject() {
  Verivure3D* scene = scene3D();
  // buildSlot is cleared before any check, so every return from here ends the building phase.
  if (!scene || scene->buildSlot < 0) return;
  ObjectSlot* slot = objectSlot(scene->buildSlot);
  scene->buildSlot = -1;
  if (!slot || slot->meshes.empty()) return;
  MeshObjectX& mesh = slot->meshes[0];
  // Frame 0 needs three nodes, separator included, or the mesh is cleared and the slot is left
  // unused.
  if (mesh.frames.empty() || mesh.frames[0].nodes.size() < 3) {
    clearMesh(mesh, true);
    slot->used = 0;
    return;
  }
  slot->used = 1;
  slot->multiMesh = 0;
  const size_t count0 = mesh.frames[0].nodes.size();
  for (size_t f = 1; f < mesh.frames.size(); ++f) {
    const size_t count = mesh.frames[f].nodes.size();
    if (count == count0) continue;
    std::string message = "Frame " + std::to_string(f) + " has " + std::to_string(count) +
                          " nodes, but must have (like frame 0) " + std::to_string(count0) + " nodes\n";
    debugOutput(message.c_str());
    // On a mismatch the nodes are kept, but the slot stays unused. Only the first mismatching
    // frame is reported.
    slot->used = 0;
    return;
  }
  // The palette must be filled before the triangles are built. Normal mode 1 computes per-node
  // normals, 2 computes smooth normals, and other values keep the normals as given.
  collectPalette(mesh);
  if (scene->normalMode == 1) computeNormals(mesh, true, false, false);
  if (scene->normalMode == 2) computeNormals(mesh, true, true, false);
  mesh.build();
  computeBounds(mesh);
}

void scaleObject(int slot, double x, double y, double z) {
  ObjectSlot* target = objectSlot(slot);
  if (!target) return;
  const float s[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  for (MeshObjectX& mesh : target->meshes) {
    for (Frame& frame : mesh.frames) {
      // Triangles and nodes are both scaled so that a later build from the nodes agrees. The heads
      // are emptied because blending rebuilds them from the scaled triangles.
      for (VertexRecord& vertex : frame.triangles) scaleVertex(vertex, s);
      frame.heads.clear();
      for (VertexRecord& vertex : frame.nodes) scaleVertex(vertex, s);
    }
    // The drawn copies follow: the render buffer anew from frame 0, GL buffers made again.
    if (!mesh.frames.empty()) mesh.renderBuffer = mesh.frames[0].triangles;
    // The GL buffers and cel texture are deleted so that they are made again from the scaled data.
    releaseMeshGlObjects(mesh);
    computeBounds(mesh);
  }
}

int countObjectTriangles(int slot) {
  ObjectSlot* source = objectSlot(slot);
  if (!source) return 0;
  size_t vertices = 0;
  for (const MeshObjectX& mesh : source->meshes) {
    if (!mesh.frames.empty()) vertices += mesh.frames[0].triangles.size();
  }
  // Frame 0's triangle vertices are summed over every mesh, then divided by three.
  return static_cast<int>(vertices / 3);
}

// The triangle number counts on through the meshes in order. With 4 and 6 triangles in the frame,
// triangle 5 skips mesh 0 (leaving 1) and takes triangle 1 of mesh 1. Meshes lacking the frame are
// skipped without counting.
void getObjectTriangle(int slot, int frame, int triangle, DoubleArray& array) {
  redimension(array, 3, 9);
  ObjectSlot* source = objectSlot(slot);
  if (!source || frame < 0 || triangle < 0) return;
  size_t remaining = static_cast<size_t>(triangle);
  for (const MeshObjectX& mesh : source->meshes) {
    if (mesh.frames.empty() || static_cast<size_t>(frame) >= mesh.frames.size()) continue;
    const std::vector<VertexRecord>& triangles = mesh.frames[static_cast<size_t>(frame)].triangles;
    const size_t count = triangles.size() / 3;
    if (remaining >= count) {
      remaining -= count;
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      const VertexRecord& corner = triangles[remaining * 3 + static_cast<size_t>(k)];
      // The colour is read as unsigned, so white gives 16777215 and a separator of -1 gives
      // 4294967295.
      const double row[9] = {corner.position[0], corner.position[1], corner.position[2],
                             corner.uv[0], corner.uv[1], static_cast<double>(static_cast<uint32_t>(corner.colour)),
                             corner.normal[0], corner.normal[1], corner.normal[2]};
      for (int j = 0; j < 9; ++j) element(array, k, j) = row[j];
    }
    return;
  }
}

}  // namespace vantrel
