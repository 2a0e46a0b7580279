// The 2D drawing state on a real GL context: orientations and their point mappings, the
// viewport on the window and on an off-screen target, blending, the alpha test, the clear
// colour, getPixel, points, lines and rectangles, and polygon batches.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "gfx2d/framebuffers.h"
#include "gfx2d/large_images.h"
#include "gfx2d/primitives.h"
#include "gfx2d/sprite_drawing.h"
#include "gfx2d/surfaces.h"
#include "tests/gfx2d/drawing_fixture.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

using test::DrawingTest;
using test::rgb;
using test::SCREEN_HEIGHT;
using test::SCREEN_WIDTH;

constexpr int RED = 0x0000ff, GREEN = 0x00ff00, WHITE = 0xffffff;

TEST(ScreenOrientation, TheTwoMappingsAreInverseForEveryPixelAndTurn) {
  const int W = 5, H = 3;
  for (int orientation = 0; orientation < 4; ++orientation) {
    const bool turned = orientation % 2 == 1;
    for (int y = 0; y < (turned ? W : H); ++y) {
      for (int x = 0; x < (turned ? H : W); ++x) {
        const ScreenPoint window = toWindowPoint(orientation, x, y, W, H);
        ASSERT_TRUE(window.x >= 0 && window.x < W && window.y >= 0 && window.y < H) << orientation;
        const ScreenPoint back = toProgramPoint(orientation, window.x, window.y, W, H);
        EXPECT_EQ(back.x, x) << "orientation " << orientation;
        EXPECT_EQ(back.y, y) << "orientation " << orientation;
      }
    }
  }
}

TEST_F(DrawingTest, ScreenSizeViewportAndDesktopQueries) {
  struct Case {
    int orientation, width, height;
  } cases[] = {{0, SCREEN_WIDTH, SCREEN_HEIGHT}, {1, SCREEN_HEIGHT, SCREEN_WIDTH},
               {2, SCREEN_WIDTH, SCREEN_HEIGHT}, {3, SCREEN_HEIGHT, SCREEN_WIDTH}};
  for (const Case& c : cases) {
    setOrientation(c.orientation);
    EXPECT_EQ(getOrientation(), c.orientation);
    int w = 0, h = 0;
    getScreenSize(w, h);
    EXPECT_EQ(w, c.width) << c.orientation;
    EXPECT_EQ(h, c.height) << c.orientation;
    double x = -1, y = -1, dw = 0, dh = 0;
    getViewport(x, y, dw, dh);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(dw, c.width);
    EXPECT_EQ(dh, c.height);
  }
  setOrientation(7);
  EXPECT_EQ(getOrientation(), 3);
  setOrientation(-2);
  EXPECT_EQ(getOrientation(), 0);
  setViewport(10, 20, 50, 40);
  int x, y, w, h;
  getViewport(x, y, w, h);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 40);
  getDesktopSize(w, h);
  EXPECT_EQ(w, desktopScreenWidth());
  EXPECT_EQ(h, desktopScreenHeight());
}

int shadowPassesEnded = 0;

TEST_F(DrawingTest, ViewportAndOrientationCloseTheShadowPassFirst) {
  FrameHooks saved = frameHooks();
  shadowPassesEnded = 0;
  frameHooks().endShadowPass = [] { ++shadowPassesEnded; };
  setViewport(0, 0, 10, 10);
  setOrientation(1);
  frameHooks() = saved;
  EXPECT_EQ(shadowPassesEnded, 2);
}

// A pixel drawn at a program point reads back at that point and lies on the window pixel of
// the inverse mapping, in every orientation; inside a viewport the point is relative to it.
TEST_F(DrawingTest, PixelsLandWhereTheOrientationPutsThemAndReadBack) {
  struct Point {
    int x, y;
  } points[] = {{0, 0}, {5, 9}, {SCREEN_HEIGHT - 1, 3}, {2, SCREEN_HEIGHT - 1}};
  for (int orientation = 0; orientation < 4; ++orientation) {
    setOrientation(orientation);
    for (const Point& p : points) {
      test::clearScreenBlack();
      drawPixel(p.x, p.y, RED);
      EXPECT_EQ(getPixel(p.x, p.y), RED) << orientation << " at " << p.x << "," << p.y;
      EXPECT_EQ(windowColour(p.x, p.y), RED) << orientation << " at " << p.x << "," << p.y;
      EXPECT_EQ(getPixel(p.x + 1, p.y), 0) << orientation;
    }
    test::clearScreenBlack();
    setViewport(10, 20, 50, 40);
    drawPixel(0, 0, GREEN);
    drawPixel(49, 39, GREEN);
    drawPixel(50, 39, GREEN);  // outside the viewport: clipped
    EXPECT_EQ(getPixel(10, 20), GREEN) << orientation;
    EXPECT_EQ(getPixel(59, 59), GREEN) << orientation;
    EXPECT_EQ(getPixel(60, 59), 0) << orientation;
  }
  EXPECT_EQ(getPixel(-1, 0), 0);
  EXPECT_EQ(getPixel(0, SCREEN_WIDTH), 0);
}

// An off-screen surface: program y grows down from the top row of the surface's picture,
// with no turn whatever the window's orientation; the size query gives the picture's size.
TEST_F(DrawingTest, SurfaceTargetViewportSizeAndPixels) {
  const EngineHooks saved = engineHooks();
  engineHooks().resetViewport = resetSurfaceViewport;
  createSurface(0, 3, 100, 50);
  for (int orientation : {0, 1}) {
    setOrientation(orientation);
    useSurface(0);
    ASSERT_EQ(engine_->renderTarget, 0);
    setViewport(0, 0, 0, 0);
    int x, y, w, h;
    getViewport(x, y, w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    getScreenSize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    drawRect(0, 0, 100, 50, 0);
    drawPixel(0, 0, RED);
    drawPixel(99, 49, GREEN);
    EXPECT_EQ(getPixel(0, 0), RED) << orientation;
    EXPECT_EQ(getPixel(99, 49), GREEN) << orientation;
    EXPECT_EQ(getPixel(1, 0), 0) << orientation;
    EXPECT_EQ(getPixel(100, 0), 0) << orientation;
    setViewport(10, 5, 20, 20);
    drawPixel(0, 0, GREEN);
    EXPECT_EQ(getPixel(10, 5), GREEN) << orientation;
    endSurface(*engine_);
  }
  deleteSprite(*engine_, 3);
  releaseSurface(surfaceRecord(0));
  engineHooks() = saved;
}

// Viewports at the ends of the int range are kept as given, on the window in every orientation
// and on a surface, and the whole-target viewport works again afterwards.
TEST_F(DrawingTest, ViewportsAtTheEndsOfTheIntRange) {
  const EngineHooks saved = engineHooks();
  engineHooks().resetViewport = resetSurfaceViewport;
  createSurface(0, 3, 100, 50);
  const int rectangles[][4] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                               {INT_MIN, INT_MAX, 1, INT_MAX}};
  for (int target : {-1, 0}) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      setOrientation(orientation);
      if (target >= 0) useSurface(target);
      for (const auto& r : rectangles) {
        setViewport(r[0], r[1], r[2], r[3]);
        int x, y, w, h;
        getViewport(x, y, w, h);
        EXPECT_TRUE(x == r[0] && y == r[1] && w == r[2] && h == r[3]) << target << " " << orientation;
      }
      setViewport(0, 0, 0, 0);
      drawPixel(1, 1, RED);
      EXPECT_EQ(getPixel(1, 1), RED) << target << " " << orientation;
      if (target >= 0) useSurface(-1);
    }
  }
  deleteSprite(*engine_, 3);
  releaseSurface(surfaceRecord(0));
  engineHooks() = saved;
}

TEST_F(DrawingTest, ClearColourClearsAtOnceAndMinusOneStopsClearing) {
  setClearColour(0x402010);
  EXPECT_EQ(getPixel(3, 3), 0x402010);
  EXPECT_EQ(engine_->clearEachFrame, 1);
  setClearColour(-1);
  EXPECT_EQ(engine_->clearEachFrame, 0);
  EXPECT_EQ(getPixel(3, 3), 0x402010);
  clearScreen(RED);
  EXPECT_EQ(engine_->clearEachFrame, 1);
  EXPECT_EQ(getPixel(100, 100), RED);
}

TEST_F(DrawingTest, RectanglesCoverTheirPixelsAndNegativeSizesStartAtTheFarEdge) {
  for (int orientation = 0; orientation < 4; ++orientation) {
    setOrientation(orientation);
    test::clearScreenBlack();
    drawRect(100, 50, -10, 5, RED);
    for (int x = 89; x <= 102; ++x) {
      const bool inside = x >= 91 && x <= 100;
      EXPECT_EQ(getPixel(x, 50), inside ? RED : 0) << orientation << " x " << x;
      EXPECT_EQ(getPixel(x, 54), inside ? RED : 0) << orientation << " x " << x;
    }
    EXPECT_EQ(getPixel(95, 49), 0);
    EXPECT_EQ(getPixel(95, 55), 0);
    drawRect(20, 30, 3, -4, GREEN);  // rows 27-30
    EXPECT_EQ(getPixel(20, 27), GREEN);
    EXPECT_EQ(getPixel(22, 30), GREEN);
    EXPECT_EQ(getPixel(20, 26), 0);
    EXPECT_EQ(getPixel(23, 30), 0);
  }
}

// Sizes and positions at the ends of the int range are worked out without overflow: the
// rectangle covers what it covers in plain arithmetic.
TEST_F(DrawingTest, RectanglesAtTheEndsOfTheIntRange) {
  int screenWidth = 0, screenHeight = 0;
  getScreenSize(screenWidth, screenHeight);
  drawRect(INT_MAX - 5, 10, INT_MIN, 3, RED);  // from x -5 to INT_MAX - 5: the whole rows
  EXPECT_EQ(getPixel(0, 10), RED);
  EXPECT_EQ(getPixel(screenWidth - 1, 12), RED);
  EXPECT_EQ(getPixel(0, 9), 0);
  EXPECT_EQ(getPixel(0, 13), 0);
  drawRect(INT_MIN, 20, INT_MAX, 2, GREEN);  // ends at x -1
  drawRect(5, INT_MIN, 3, INT_MIN, GREEN);   // from y 2 * INT_MIN + 1 upwards
  drawRect(INT_MAX, INT_MAX, INT_MAX, INT_MAX, GREEN);
  for (int x = 0; x < screenWidth; ++x) {
    for (int y = 0; y < screenHeight; ++y) {
      if (y < 10 || y > 12) {
        ASSERT_EQ(getPixel(x, y), 0) << x << "," << y;
      }
    }
  }
}

TEST_F(DrawingTest, LinesDrawBothEndPixels) {
  struct Line {
    int x1, y1, x2, y2;
  } lines[] = {{10, 10, 20, 10}, {30, 40, 30, 60}, {5, 70, 25, 80}, {60, 90, 40, 75}, {7, 7, 7, 7}};
  for (int orientation = 0; orientation < 4; ++orientation) {
    setOrientation(orientation);
    for (const Line& l : lines) {
      test::clearScreenBlack();
      drawLine(l.x1, l.y1, l.x2, l.y2, WHITE);
      EXPECT_EQ(getPixel(l.x1, l.y1), WHITE) << orientation << " line from " << l.x1 << "," << l.y1;
      EXPECT_EQ(getPixel(l.x2, l.y2), WHITE) << orientation << " line to " << l.x2 << "," << l.y2;
    }
    test::clearScreenBlack();
    drawLine(10, 10, 20, 10, WHITE);
    for (int x = 10; x <= 20; ++x) EXPECT_EQ(getPixel(x, 10), WHITE) << orientation << " x " << x;
    EXPECT_EQ(getPixel(21, 10), 0);
    EXPECT_EQ(getPixel(9, 10), 0);
  }
}

// The sprite key colour is drawn with alpha 0: a rectangle in it punches transparent pixels
// whatever the alpha test says, which then stays as it was; a point in it passes no test.
TEST_F(DrawingTest, TheSpriteKeyColourWritesTransparentPixels) {
  const int key = engine_->spriteKey;
  drawRect(0, 0, 10, 10, WHITE);
  drawRect(2, 2, 4, 4, key);
  const test::Rgba punched = test::readScreen(3, 3, 1, 1).at(3, 3);
  EXPECT_EQ(punched[3], 0);
  EXPECT_EQ(rgb(punched[0], punched[1], punched[2]), key);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  GLfloat reference = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &reference);
  EXPECT_NEAR(reference, 12.0f / 255.0f, 1e-6);
  setAlphaTest(1);
  drawRect(2, 2, 1, 1, key);
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  setAlphaTest(0.05);
  drawPixel(8, 8, key);
  EXPECT_EQ(getPixel(8, 8), WHITE);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[3], 1.0f);
}

// Over a background of red 100, a sprite of green 200 at the blending values 0, -0.5 and 2.
TEST_F(DrawingTest, BlendingOpaqueTransparentAndAdditive) {
  ASSERT_TRUE(test::makeSprite(1, 4, 4, std::vector<uint32_t>(16, 0xff00c800)));
  struct Case {
    double mode;
    int red, green;
    float alphaMode;
  } cases[] = {{0, 0, 200, 1.0f}, {-0.5, 50, 100, 0.5f}, {2, 100, 200, 1.0f}, {0.25, 100, 50, 0.25f}};
  for (const Case& c : cases) {
    setClearColour(rgb(100, 0, 0));
    setAlphaMode(c.mode);
    EXPECT_EQ(engine_->alphaMode, c.alphaMode) << c.mode;
    drawSprite(1, 10, 10);
    const test::Rgba p = test::readScreen(11, 11, 1, 1).at(11, 11);
    EXPECT_NEAR(p[0], c.red, 1) << c.mode;
    EXPECT_NEAR(p[1], c.green, 1) << c.mode;
    EXPECT_EQ(p[2], 0) << c.mode;
  }
}

// Sprite pixels of alpha byte b are drawn when b / 255 > t: after a present t is 0.05, so 12
// is not drawn and 13 is.
TEST_F(DrawingTest, AlphaTestThresholdsAfterAPresentAndSet) {
  // Alpha bytes 12, 13, 127, 128, 0 and 255.
  ASSERT_TRUE(test::makeSprite(1, 6, 1, {0x0cffffff, 0x0dffffff, 0x7fffffff, 0x80ffffff, 0x00ffffff, 0xffffffff}));
  setAlphaTest(0.5);
  setClearColour(0);
  presentFrame();
  struct Case {
    const char* step;
    double threshold;  // NaN: as the present left it
    bool drawn[6];
  } cases[] = {
      {"after a present", NAN, {false, true, true, true, false, true}},
      {"0.5", 0.5, {false, false, false, true, false, true}},
      {"0", 0, {true, true, true, true, false, true}},
      {"1 (off)", 1, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    if (!std::isnan(c.threshold)) setAlphaTest(c.threshold);
    test::clearScreenBlack();
    drawSprite(1, 0, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(getPixel(i, 0) != 0, c.drawn[i]) << c.step << ", pixel " << i;
  }
}

TEST_F(DrawingTest, PolygonModesDrawFanTrianglesStripAndModeThreeNothing) {
  struct Case {
    int mode;
    bool drawn;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
  for (const Case& c : cases) {
    test::clearScreenBlack();
    startPolygon(-1, c.mode);
    // The square 10-30 x 10-30 in the vertex order each mode needs.
    if (c.mode == 1) {
      const double tri[6][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 10}, {30, 30}, {10, 30}};
      for (const auto& v : tri) addPolygonVertex(v[0], v[1], 0, 0, RED);
    } else if (c.mode == 2) {
      const double strip[4][2] = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
      for (const auto& v : strip) addPolygonVertex(v[0], v[1], 0, 0, RED);
    } else {
      const double fan[4][2] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
      for (const auto& v : fan) addPolygonVertex(v[0], v[1], 0, 0, RED);
    }
    endPolygon();
    EXPECT_EQ(getPixel(12, 12), c.drawn ? RED : 0) << c.mode;
    EXPECT_EQ(getPixel(28, 28), c.drawn ? RED : 0) << c.mode;
    EXPECT_EQ(getPixel(31, 20), 0) << c.mode;
  }
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[1], 1.0f);
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);
}

TEST_F(DrawingTest, AStripBreakJoinsTwoStripsWithoutFillingTheGap) {
  startPolygon(-1, 2);
  const double left[4][2] = {{10, 10}, {20, 10}, {10, 20}, {20, 20}};
  for (const auto& v : left) addPolygonVertex(v[0], v[1], 0, 0, WHITE);
  newStrip();
  newStrip();  // a second break in a row adds nothing
  const double right[4][2] = {{40, 10}, {50, 10}, {40, 20}, {50, 20}};
  for (const auto& v : right) addPolygonVertex(v[0], v[1], 0, 0, WHITE);
  EXPECT_EQ(polygonVertexCount(), 10u);
  endPolygon();
  EXPECT_EQ(getPixel(15, 15), WHITE);
  EXPECT_EQ(getPixel(45, 15), WHITE);
  EXPECT_EQ(getPixel(30, 15), 0);
  EXPECT_EQ(getPixel(30, 11), 0);
  // The batch stays: drawn again after a clear.
  test::clearScreenBlack();
  endPolygon();
  EXPECT_EQ(getPixel(45, 15), WHITE);
}

TEST_F(DrawingTest, TexturedPolygonsTakeImagePixelsFromTheTopAndColoursPerVertex) {
  ASSERT_TRUE(test::makePatternSprite(1, 8, 4));
  setSmoothing(0);
  startPolygon(1, 0);
  addPolygonVertex(10, 10, 0, 0, WHITE);
  addPolygonVertex(26, 10, 8, 0, WHITE);
  addPolygonVertex(26, 18, 8, 4, WHITE);
  addPolygonVertex(10, 18, 0, 4, WHITE);
  endPolygon();
  EXPECT_EQ(getPixel(10, 10), test::patternColour(0, 0));
  EXPECT_EQ(getPixel(25, 17), test::patternColour(7, 3));
  EXPECT_EQ(getPixel(12, 16), test::patternColour(1, 3));
  // A white texture modulated by per-vertex red.
  ASSERT_TRUE(test::makeSprite(2, 2, 2, std::vector<uint32_t>(4, 0xffffffff)));
  startPolygon(2, 0);
  addPolygonVertex(40, 10, 0, 0, RED);
  addPolygonVertex(50, 10, 2, 0, RED);
  addPolygonVertex(50, 20, 2, 2, RED);
  addPolygonVertex(40, 20, 0, 2, RED);
  endPolygon();
  EXPECT_EQ(getPixel(45, 15), RED);
}

// The vertex list holds 512 at first; a full list grows to 128 * (n / 128 + 1) for the n
// vertices it needs.
TEST_F(DrawingTest, PolygonVertexListGrowth) {
  startPolygon(-1, 0);
  struct Step {
    std::size_t vertices, capacity;
  } steps[] = {{1, 512}, {512, 512}, {513, 640}, {640, 640}, {641, 768}, {1000, 1024}};
  std::size_t added = 0;
  for (const Step& s : steps) {
    while (added < s.vertices) addPolygonVertex(static_cast<double>(added++), 0, 0, 0, WHITE);
    EXPECT_EQ(polygonVertexCount(), s.vertices);
    EXPECT_EQ(polygonVertexCapacity(), s.capacity) << s.vertices << " vertices";
  }
  startPolygon(-1, 0);
  EXPECT_EQ(polygonVertexCount(), 0u);
  EXPECT_EQ(polygonVertexCapacity(), 1024u);  // the storage is kept
}

}  // namespace
}  // namespace vantrel
