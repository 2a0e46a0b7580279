// The drawing pipeline of one mesh: the pose between two frames, culling by the view, the
// render buffer, the GL buffers, both texture units, and the special light's effects (DOT3
// bump mapping, cel shading with its ramp texture and outlines, stencil shadow volumes).
#pragma once

#include <cstdint>
#include <vector>

#include "gfx3d/mesh_object.h"
#include "gfx3d/scene3d.h"

namespace vantrel {

// The two frames a draw blends: the pose is second + (first - second) * weight, so weight 0
// draws the second frame alone. Both indices lie in 0..frameCount-1.
struct FramePose {
  int first = 0;
  int second = 0;
  float weight = 0;
};
// Interpolating, position runs from frame a (0) to frame b (1) through the frames between;
// positions outside 0..1 keep only their fraction (1.25 acts as 0.25). Not interpolating, the
// pose is a + (b - a) * position. Frames beyond the last are the last.
FramePose framePose(int a, int b, float position, bool interpolate, int frameCount);

// The textures a mesh is drawn with: sprite numbers, or with names the indices into that table
// of nameCount GL texture names (a multi-mesh slot's). Numbers that name nothing bind nothing.
struct MeshTextures {
  int a = -1;
  int b = -1;
  const uint32_t* names = nullptr;
  int nameCount = 0;
};

// Draws one mesh with the scene's current state (needs a current GL context).
void drawMesh(Verivure3D& scene, MeshObjectX& mesh, int a, int b, float position, bool interpolate,
              const MeshTextures& textures);

// The cel-shading texture of a palette: one row per palette entry (rows rounded up to a power
// of two; the rows past the palette repeat entry 0), each row the colour scaled by the ramp
// from left to right (separator colours give grey), RGBA bytes from the bottom row up.
struct CelImage {
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> rgba;
};
CelImage celImage(const std::vector<int32_t>& palette, const std::vector<uint8_t>& ramp);
// The ramp used until setCelShadingRamp sets one.
const std::vector<uint8_t>& defaultCelRamp();

}  // namespace vantrel
