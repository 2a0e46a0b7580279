// Fuzzes the binary ".ddd" reader: the input follows the magic, so every run parses the
// binary layout; a mesh that loads is built, given normals, tangents and bounds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mesh_fuzz_support.h"
#include "gfx3d/mesh_files.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::silenceRuntimeLog();
  std::vector<uint8_t> bytes(MESH_FILE_MAGIC, MESH_FILE_MAGIC + 4);
  bytes.insert(bytes.end(), data, data + size);
  MeshObjectX mesh;
  if (loadMeshBytes(mesh, bytes.data(), bytes.size(), "fuzz")) {
    fuzz::checkLoadedMesh(mesh);
  } else if (!mesh.frames.empty() || !mesh.palette.empty()) {
    __builtin_trap();  // a failed load leaves the mesh cleared
  }
  return 0;
}
