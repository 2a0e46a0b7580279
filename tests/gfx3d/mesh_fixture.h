// Meshes for the drawing and collision tests from lists of triangles (nine floats each): built
// through the building commands, or made straight in a slot (several meshes in one slot, as a
// scene file gives, cannot be built by commands).
#pragma once

#include <vector>

#include "gfx3d/mesh_object.h"
#include "gfx3d/object_commands.h"
#include "gfx3d/object_slot.h"

namespace vantrel::test {

// One mesh: frames[f] holds the corner positions of frame f; every corner gets the colour and
// the texture coordinate (x / 4, y / 4) of its frame-0 position.
inline MeshObjectX makeMesh(const std::vector<std::vector<float>>& frames, int colour) {
  MeshObjectX mesh;
  for (const std::vector<float>& positions : frames) {
    Frame frame;
    frame.nodes.push_back(makeVertex(SEPARATOR_LIST));
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
      VertexRecord node = makeVertex(colour);
      for (int k = 0; k < 3; ++k) node.position[k] = positions[i + k];
      node.uv[0] = frames[0][i] / 4;
      node.uv[1] = frames[0][i + 1] / 4;
      frame.nodes.push_back(node);
    }
    mesh.frames.push_back(std::move(frame));
  }
  collectPalette(mesh);
  mesh.build();
  computeBounds(mesh);
  return mesh;
}

// The slot built by startObject ... endObject: frames[f] holds frame f's corners, every
// triangle its own strip, every corner the colour and the texture coordinate (x / 4, y / 4)
// of its frame-0 position.
inline void buildObject(int slot, const std::vector<std::vector<float>>& frames, int colour) {
  startObject(slot);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    startObjectFrame(static_cast<int>(f));
    for (std::size_t i = 0; i + 8 < frames[f].size(); i += 9) {
      startObjectStrip();
      for (std::size_t k = i; k < i + 9; k += 3) {
        addObjectVertex(frames[f][k], frames[f][k + 1], frames[f][k + 2], frames[0][k] / 4, frames[0][k + 1] / 4, colour);
      }
    }
  }
  endObject();
}

// The slot emptied and given the meshes.
inline void fillSlot(int index, std::vector<MeshObjectX> meshes) {
  ObjectSlot* slot = objectSlot(index);
  ASSERT_NE(slot, nullptr);
  emptyObjectSlot(*slot);
  slot->meshes = std::move(meshes);
  slot->used = 1;
}

// A square of side 2 * half in the plane z around (x, y); its triangles turn clockwise seen
// from +z, so their face normal points to +z.
inline std::vector<float> square(float x, float y, float z, float half) {
  const float l = x - half, r = x + half, b = y - half, t = y + half;
  return {l, b, z, l, t, z, r, b, z, r, b, z, l, t, z, r, t, z};
}

}  // namespace vantrel::test
