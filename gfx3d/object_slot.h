// ObjectSlot: one of the scene's 4096 slots for 3D models, with the meshes it holds, and the
// access to the slot table.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx3d/mesh_object.h"

namespace vantrel {

constexpr int OBJECT_SLOT_COUNT = 4096;

// Empty: used 0, no meshes. Single: used, one mesh (loaded or built). Multi-mesh: used, the
// meshes and textures of a scene file; each mesh's textureA/textureB index `textures`.
struct ObjectSlot {
  uint8_t used = 0;
  uint8_t multiMesh = 0;
  std::vector<MeshObjectX> meshes;
  std::vector<uint32_t> textures;  // GL texture names of a multi-mesh slot, 0 = none
};

// The slot of that index in the current scene; null when there is no scene or the index lies
// outside 0..OBJECT_SLOT_COUNT-1.
ObjectSlot* objectSlot(int index);
// Empties the slot: every mesh cleared and released (GL objects deleted), the textures
// deleted, used and multiMesh reset. The slot being built stops being built.
void emptyObjectSlot(ObjectSlot& slot);

}  // namespace vantrel
