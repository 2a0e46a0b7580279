// The scene's slot table: access by index and emptying a slot with its GL objects.
#include "gfx3d/object_slot.h"

#include <GL/gl.h>

#include "gfx3d/scene3d.h"
#include "platform/gl_context.h"
#include "window/gl_state_cache.h"

namespace vantrel {

ObjectSlot* objectSlot(int index) {
  Verivure3D* scene = scene3D();
  if (!scene || index < 0 || index >= static_cast<int>(scene->slots.size())) return nullptr;
  return &scene->slots[static_cast<size_t>(index)];
}

void emptyObjectSlot(ObjectSlot& slot) {
  // Emptying the slot being built ends its building phase.
  Verivure3D* scene = scene3D();
  if (scene && scene->buildSlot >= 0 && &scene->slots[static_cast<size_t>(scene->buildSlot)] == &slot) {
    scene->buildSlot = -1;
  }
  for (MeshObjectX& mesh : slot.meshes) clearMesh(mesh, true);
  slot.meshes.clear();
  if (platform::hasGlContext()) {
    for (uint32_t texture : slot.textures) {
      if (texture) glDeleteTextures(1, &texture);
    }
    noteTextureChange();
  }
  slot.textures.clear();
  slot.used = 0;
  slot.multiMesh = 0;
}

}  // namespace vantrel
