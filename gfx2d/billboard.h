// Camera-facing sprites in the 3D scene.
#pragma once

#include "window/engine.h"

namespace vantrel {

// Sprite n as a quad facing the camera of the current model-view matrix, standing on
// (x, y, z): half its pixel width wide and half its pixel height high at scale 1. Sprites without an
// image and numbers outside the table draw nothing. Needs a current GL context: the 3D commands
// that draw billboards check for one once.
void drawBillboard(OpenGLVerivure& engine, int n, float x, float y, float z, float scale);

}  // namespace vantrel
