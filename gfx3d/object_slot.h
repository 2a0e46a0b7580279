// ObjectSlot: one of the scene's 4096 slots for 3D models; the mesh objects it holds and the
// commands that fill it build on this record.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel {

constexpr int OBJECT_SLOT_COUNT = 4096;

struct ObjectSlot {
  uint8_t used = 0;
  uint8_t multiMesh = 0;
  std::vector<uint32_t> textures;  // GL texture names of a multi-mesh slot
};

}  // namespace vantrel
