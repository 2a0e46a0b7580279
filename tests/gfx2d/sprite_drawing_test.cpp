// Sprite draws on a real GL context, read back pixel by pixel in every orientation: plain,
// stretched, zoomed (mirrored), rotated, the animation cells, smoothing on font sprites and
// sprite numbers outside the table.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "gfx2d/fonts.h"
#include "gfx2d/sprite_drawing.h"
#include "tests/gfx2d/drawing_fixture.h"

namespace vantrel {
namespace {

using test::DrawingTest;
using test::patternColour;

constexpr int W = 8, H = 4;  // the pattern sprite

// Where image pixel (i, j) of the pattern sprite must appear; false: nowhere checked.
using Placement = std::function<void(int i, int j, int& x, int& y)>;

struct DrawCase {
  const char* name;
  std::function<void()> draw;
  Placement place;
  int left, top, right, bottom;  // the covered rectangle, inclusive: all outside stays black
};

class SpriteDrawing : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    if (!engine_) return;
    ASSERT_TRUE(test::makePatternSprite(1, W, H));
    setSmoothing(0);
  }
  void check(const DrawCase& c) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      setOrientation(orientation);
      setSmoothing(0);
      test::clearScreenBlack();
      c.draw();
      for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
          int x, y;
          c.place(i, j, x, y);
          EXPECT_EQ(getPixel(x, y), patternColour(i, j))
              << c.name << " orientation " << orientation << " image pixel " << i << "," << j;
        }
      }
      EXPECT_EQ(windowColour(c.left, c.top), getPixel(c.left, c.top)) << c.name << " orientation " << orientation;
      for (int x = c.left - 1; x <= c.right + 1; ++x) {
        EXPECT_EQ(getPixel(x, c.top - 1), 0) << c.name << " orientation " << orientation << " above x " << x;
        EXPECT_EQ(getPixel(x, c.bottom + 1), 0) << c.name << " orientation " << orientation << " below x " << x;
      }
      for (int y = c.top; y <= c.bottom; ++y) {
        EXPECT_EQ(getPixel(c.left - 1, y), 0) << c.name << " orientation " << orientation << " left of y " << y;
        EXPECT_EQ(getPixel(c.right + 1, y), 0) << c.name << " orientation " << orientation << " right of y " << y;
      }
      GLfloat modelView[16];
      glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
      for (int k = 0; k < 16; ++k) EXPECT_EQ(modelView[k], k % 5 == 0 ? 1.0f : 0.0f) << c.name;
    }
  }
};

TEST_F(SpriteDrawing, PlainStretchedZoomedAndRotatedSpritesInEveryOrientation) {
  const DrawCase cases[] = {
      {"drawSprite", [] { drawSprite(1, 10, 20); },
       [](int i, int j, int& x, int& y) { x = 10 + i, y = 20 + j; }, 10, 20, 17, 23},
      {"stretchSprite x2", [] { stretchSprite(1, 10, 20, 16, 8); },
       [](int i, int j, int& x, int& y) { x = 10 + 2 * i + 1, y = 20 + 2 * j + 1; }, 10, 20, 25, 27},
      {"stretchSprite mirrored", [] { stretchSprite(1, 18, 24, -8, -4); },
       [](int i, int j, int& x, int& y) { x = 17 - i, y = 23 - j; }, 10, 20, 17, 23},
      {"zoomSprite -1", [] { zoomSprite(1, 10, 20, -1, 1); },
       [](int i, int j, int& x, int& y) { x = 17 - i, y = 20 + j; }, 10, 20, 17, 23},
      {"zoomSprite 2", [] { zoomSprite(1, 10, 20, 2, 2); },
       [](int i, int j, int& x, int& y) { x = 6 + 2 * i, y = 18 + 2 * j; }, 6, 18, 21, 25},
      // Centre (14, 22); a quarter turn counter-clockwise puts the top row on the left edge.
      {"rotateSprite 90", [] { rotateSprite(1, 10, 20, 90); },
       [](int i, int j, int& x, int& y) { x = 12 + j, y = 25 - i; }, 12, 18, 15, 25},
      {"rotateSprite 180", [] { rotateSprite(1, 10, 20, 180); },
       [](int i, int j, int& x, int& y) { x = 17 - i, y = 23 - j; }, 10, 20, 17, 23},
      // The texture is inset by half a texel, so 16 x 8 pixels show texels 0.5-7.5 x 0.5-3.5.
      {"rotoZoomSprite 0 x2", [] { rotoZoomSprite(1, 10, 20, 0, 2); },
       [](int i, int j, int& x, int& y) { x = 6 + std::min(i * 16 / 7, 15), y = 18 + std::min(j * 8 / 3, 7); },
       6, 18, 21, 25},
  };
  for (const DrawCase& c : cases) check(c);
}

// A 64 x 32 sprite of 16 x 16 cells, each of its own colour with a marker at its top-left
// pixel: frame 5 is column 1 of row 1.
TEST_F(SpriteDrawing, AnimationCellFiveOfFourByTwo) {
  std::vector<uint32_t> pixels(64 * 32);
  auto cellColour = [](int cell) { return test::rgb(30 * cell + 10, 255 - 30 * cell, 100); };
  const int MARKER = test::rgb(255, 255, 255);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const int cell = (y / 16) * 4 + x / 16;
      const bool marker = x % 16 == 0 && y % 16 == 0;
      pixels[y * 64 + x] = 0xff000000u | static_cast<uint32_t>(marker ? MARKER : cellColour(cell));
    }
  }
  ASSERT_TRUE(test::makeSprite(2, 64, 32, pixels));
  setFrameSize(2, 16, 16);
  struct Case {
    const char* name;
    std::function<void()> draw;
    int left, top, size;
  } cases[] = {
      {"drawAnim", [] { drawAnim(2, 5, 30, 40); }, 30, 40, 16},
      {"stretchAnim", [] { stretchAnim(2, 5, 30, 40, 32, 32); }, 30, 40, 32},
      {"rotoZoomAnim", [] { rotoZoomAnim(2, 5, 30, 40, 0, 1); }, 30, 40, 16},
  };
  for (const Case& c : cases) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      setOrientation(orientation);
      setSmoothing(0);
      test::clearScreenBlack();
      c.draw();
      EXPECT_EQ(getPixel(c.left + c.size / 2, c.top + c.size / 2), cellColour(5)) << c.name << " " << orientation;
      EXPECT_EQ(getPixel(c.left + c.size - 1, c.top + c.size - 1), cellColour(5)) << c.name << " " << orientation;
      if (c.size == 16 && std::string(c.name) == "drawAnim") {
        EXPECT_EQ(getPixel(c.left, c.top), MARKER) << c.name << " " << orientation;
      }
      EXPECT_EQ(getPixel(c.left - 1, c.top), 0) << c.name << " " << orientation;
      EXPECT_EQ(getPixel(c.left, c.top + c.size), 0) << c.name << " " << orientation;
    }
  }
  // Without a frame size the cell draws do nothing.
  setOrientation(0);
  test::clearScreenBlack();
  drawAnim(1, 0, 0, 0);
  stretchAnim(1, 0, 0, 0, 8, 8);
  rotoZoomAnim(1, 0, 0, 0, 0, 1);
  EXPECT_EQ(getPixel(2, 2), 0);
}

// Smoothing is a texture setting: drawing a font's sprite with smoothing on leaves the font
// filtered to the nearest texel for its text, while a program sprite keeps the filter.
TEST_F(SpriteDrawing, SmoothingDoesNotLeakIntoAFontsText) {
  ASSERT_TRUE(buildBuiltinFont(*engine_, 0));
  setSmoothing(1);
  drawSprite(FIRST_FONT_SPRITE, 0, 0);
  rotateSprite(FIRST_FONT_SPRITE, 0, 0, 10);
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_2D, engine_->spriteTable[FIRST_FONT_SPRITE].texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);
  drawSprite(1, 0, 0);
  glBindTexture(GL_TEXTURE_2D, engine_->spriteTable[1].texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);
  stretchSprite(1, 0, 0, 20, 20);
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(SpriteDrawing, NumbersOutsideTheTableAndEmptySpritesDrawNothing) {
  const SpriteRecord last = engine_->spriteTable[SPRITE_COUNT - 1];
  for (int n : {-1, -70000, 65536, 70000}) {
    drawSprite(n, 0, 0);
    stretchSprite(n, 0, 0, 10, 10);
    zoomSprite(n, 0, 0, 2, 2);
    rotoZoomSprite(n, 0, 0, 30, 2);
    drawAnim(n, 0, 0, 0);
    stretchAnim(n, 0, 0, 0, 5, 5);
    rotoZoomAnim(n, 0, 0, 0, 0, 1);
  }
  EXPECT_EQ(last.width, engine_->spriteTable[SPRITE_COUNT - 1].width);
  drawSprite(5, 0, 0);  // empty
  zoomSprite(5, 0, 0, 3, 3);
  rotateSprite(5, 0, 0, 45);
  EXPECT_EQ(getPixel(0, 0), 0);
  EXPECT_EQ(getPixel(1, 1), 0);
}

// Positions and frame numbers near the ends of the int range are worked out without overflow:
// a sprite placed beyond the screen stays there instead of wrapping round across it.
TEST_F(SpriteDrawing, PositionsAndFramesAtTheEndsOfTheIntRange) {
  setFrameSize(1, 4, 2);  // two columns of cells
  const std::function<void()> draws[] = {
      [] { drawSprite(1, INT_MAX - 2, 5); },     [] { drawSprite(1, 5, INT_MAX - 1); },
      [] { drawAnim(1, 0, INT_MAX - 2, 5); },    [] { drawAnim(1, 0, 5, INT_MAX - 1); },
      [] { drawSprite(1, INT_MIN, INT_MIN); },   [] { drawAnim(1, 0, INT_MIN, INT_MIN); },
      [] { drawAnim(1, INT_MAX, -10, -10); },    [] { drawAnim(1, INT_MIN, -10, -10); },
      [] { stretchAnim(1, INT_MAX, -10, -10, 4, 2); },
      [] { rotoZoomAnim(1, INT_MIN, -10, -10, 30, 1); },
  };
  for (std::size_t k = 0; k < sizeof draws / sizeof draws[0]; ++k) {
    test::clearScreenBlack();
    draws[k]();
    const test::ScreenArea screen = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
    int drawn = 0;
    for (std::size_t i = 0; i < screen.pixels.size(); i += 4) {
      if (screen.pixels[i] || screen.pixels[i + 1] || screen.pixels[i + 2]) ++drawn;
    }
    EXPECT_EQ(drawn, 0) << "draw " << k;
  }
}

// A zoom that is no number, or a zoomed size beyond the integers the edges are worked out in,
// draws nothing (the conversion used to give the smallest int: a smear across the screen).
TEST_F(SpriteDrawing, ZoomsWithoutAnIntegerSizeDrawNothing) {
  const double nan = std::nan("");
  const double zooms[][2] = {{nan, 1}, {1, nan}, {nan, nan}, {1e300, 1}, {1, -1e300}, {HUGE_VAL, 1}};
  for (const auto& zoom : zooms) {
    test::clearScreenBlack();
    zoomSprite(1, 20, 10, zoom[0], zoom[1]);
    const test::ScreenArea screen = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
    int drawn = 0;
    for (std::size_t i = 0; i < screen.pixels.size(); i += 4) {
      if (screen.pixels[i] || screen.pixels[i + 1] || screen.pixels[i + 2]) ++drawn;
    }
    EXPECT_EQ(drawn, 0) << "zoom " << zoom[0] << " x " << zoom[1];
  }
  // A zoom that still fits draws as before: 2 x 1 about the centre.
  test::clearScreenBlack();
  zoomSprite(1, 20, 10, 2, 1);
  EXPECT_EQ(getPixel(16, 10), patternColour(0, 0));
  EXPECT_EQ(getPixel(15, 10), 0);
  EXPECT_EQ(getPixel(31, 13), patternColour(W - 1, H - 1));
  EXPECT_EQ(getPixel(32, 13), 0);
}

}  // namespace
}  // namespace vantrel
