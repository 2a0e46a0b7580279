// Fuzzes the text ".ddd" reader ("DDDA"); inputs that begin with the binary magic are left to
// the binary target.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/mesh_fuzz_support.h"
#include "gfx3d/mesh_files.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  if (size >= 4 && std::memcmp(data, MESH_FILE_MAGIC, 4) == 0) return 0;
  fuzz::silenceRuntimeLog();
  // A copy of its own, so that reading one past the input shows up.
  std::vector<uint8_t> bytes(data, data + size);
  MeshObjectX mesh;
  if (loadMeshBytes(mesh, bytes.data(), bytes.size(), "fuzz")) {
    fuzz::checkLoadedMesh(mesh);
  } else if (!mesh.frames.empty() || !mesh.palette.empty()) {
    __builtin_trap();
  }
  return 0;
}
