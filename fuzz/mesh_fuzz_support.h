// What the mesh fuzz targets share: the runtime log pointed at a folder that does not exist, so
// that the loaders' failure lines cost no disk, and the checks every loaded mesh must pass.
#pragma once

#include "gfx3d/mesh_object.h"
#include "platform/files.h"

namespace vantrel::fuzz {

inline void silenceRuntimeLog() {
  static const bool done = platform::setEnvironmentVariable("TMPDIR", "/nonexistent-vantrel-fuzz/");
  (void)done;
}

// A loaded mesh has frames (possibly none) of one node count, palette bytes inside the palette and colours
// that match their entries; it builds, gets normals, tangents and bounds without leaving its
// tables.
inline void checkLoadedMesh(MeshObjectX& mesh) {
  const size_t nodeCount = mesh.frames.empty() ? 0 : mesh.frames[0].nodes.size();
  for (const Frame& frame : mesh.frames) {
    if (frame.nodes.size() != nodeCount) __builtin_trap();
    for (const VertexRecord& node : frame.nodes) {
      if (node.paletteIndex >= mesh.palette.size()) __builtin_trap();
      if (mesh.palette.size() <= 256 && mesh.palette[node.paletteIndex] != node.colour) __builtin_trap();
    }
  }
  mesh.build();
  for (const Frame& frame : mesh.frames) {
    if (frame.triangles.size() % 3 != 0) __builtin_trap();
  }
  mesh.hasNormals = 0;
  computeNormals(mesh, true, true, true);
  computeBounds(mesh);
}

}  // namespace vantrel::fuzz
