// Shared set-up of the 2D drawing tests: the offscreen engine in a known state before each
// test, sprites from packed pixels and pixel checks in program coordinates.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/array_value.h"
#include "core/errors.h"
#include "gfx2d/drawing.h"
#include "gfx2d/sprite_commands.h"
#include "gfx2d/texture_store.h"
#include "tests/gfx2d/gl_fixture.h"
#include "window/engine.h"
#include "window/screen_orientation.h"

namespace vantrel::test {

// red + green * 256 + blue * 65536, as the drawing commands take and getPixel returns.
inline int rgb(int red, int green, int blue) { return red + green * 256 + blue * 65536; }

// A sprite from colours (red lowest, alpha highest), rows from the top.
inline bool makeSprite(int n, int width, int height, const std::vector<uint32_t>& colours) {
  IntArray pixels;
  dimension(pixels, width * height);
  for (int i = 0; i < width * height; ++i) pixels.elements[i] = static_cast<int32_t>(colours[i]);
  return spriteFromArray(pixels, n, width, height) == 1;
}

// The opaque colour of pixel (i, j) of the test pattern: every pixel different.
inline int patternColour(int i, int j) { return rgb(20 + i * 25, 30 + j * 40, 200 - i * 10 - j * 5); }

inline bool makePatternSprite(int n, int width, int height) {
  std::vector<uint32_t> colours;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) colours.push_back(0xff000000u | static_cast<uint32_t>(patternColour(i, j)));
  }
  return makeSprite(n, width, height, colours);
}

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    engine_->orientation = 0;
    engine_->renderTarget = -1;
    resetRenderState(engine_);
    clearError();
    clearScreenBlack();
  }
  void TearDown() override {
    if (!engine_) return;
    for (int n = 0; n < 8; ++n) deleteSprite(*engine_, n);
    engine_->orientation = 0;
    engine_->renderTarget = -1;
    resetRenderState(engine_);
  }
  // The colour at (x, y) read straight from the window's back buffer at the window pixel that
  // the program pixel (x, y) is drawn on under the current orientation.
  int windowColour(int x, int y) const {
    const ScreenPoint p = toWindowPoint(engine_->orientation, x, y, SCREEN_WIDTH, SCREEN_HEIGHT);
    const Rgba c = readScreen(p.x, p.y, 1, 1).at(p.x, p.y);
    return rgb(c[0], c[1], c[2]);
  }
  OpenGLVerivure* engine_ = nullptr;
};

}  // namespace vantrel::test
