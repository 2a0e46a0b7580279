// Drawing the object slots under the current transform: one frame, or a blend of two that
// animates the mesh, with the textures of setObjectTextures (a scene file's meshes bring their
// own), the texture offset, sphere mapping and the per-vertex colours; and the special light's
// effects: bump mapping, cel shading with black outlines, and stencil shadow volumes while the
// shadow pass runs (a mesh outside the view still casts its shadow). Slots outside 0..4095 and
// calls without a window draw nothing.
#pragma once

#include "core/array_value.h"

namespace vantrel {

// Interpolating, position runs from frame frameA (0) to frameB (1) through the frames between
// (positions outside 0..1 keep only their fraction: 1.25 acts as 0.25); otherwise the pose is
// frameA + (frameB - frameA) * position. Frames beyond the last are the last.
void drawObject(int slot, int frameA, int frameB, double position, int interpolate);
// drawObject of one frame.
void drawObjectFrame(int slot, int frame);
// The brightness ramp of cel shading, dark to lit, one brightness 0..1 per element (times 255,
// kept as one byte); every mesh rebuilds its cel texture on its next draw. An empty array is
// an out-of-bounds access: the program ends with error 9.
void setCelShadingRamp(DoubleArray& ramp);

}  // namespace vantrel
