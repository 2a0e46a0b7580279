// The scene drawn offscreen and read back: lights of each kind on a quad, fog at a known
// depth, the stencil shadow pass, points at projected positions in every orientation,
// billboards, 3D text, light markers, the presentation hooks and shaders.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/project_settings.h"
#include "gfx2d/drawing.h"
#include "gfx2d/fonts.h"
#include "gfx2d/sprite_drawing.h"
#include "gfx2d/surfaces.h"
#include "gfx2d/text_output.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/object_drawing.h"
#include "gfx3d/scene3d.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/gfx3d/mesh_fixture.h"
#include "tests/support/test_support.h"
#include "window/frame_loop.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {
namespace {

using test::Rgba;

constexpr int RED = 0x0000ff, GREEN = 0x00ff00, BLUE = 0xff0000, WHITE = 0xffffff;

std::vector<std::string>& debugLines() {
  static std::vector<std::string> lines;
  return lines;
}

void collectDebugLine(const char* text) { debugLines().emplace_back(text); }

// At z = -10 with a field of view of 90 on the 256 x 128 screen (aspect 2), one world unit
// is 6.4 pixels and the origin is at pixel (128, 64).
int screenX(float x) { return static_cast<int>(128 + x * 6.4f); }
int screenY(float y) { return static_cast<int>(64 - y * 6.4f); }

// A square in the plane z facing +z, split into cells so that per-vertex lighting follows the
// light across it.
void drawGridQuad(float z, float half, int cells) {
  const float step = 2 * half / static_cast<float>(cells);
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  for (int row = 0; row < cells; ++row) {
    for (int column = 0; column < cells; ++column) {
      const float x0 = -half + column * step, y0 = -half + row * step;
      glVertex3f(x0, y0, z);
      glVertex3f(x0 + step, y0, z);
      glVertex3f(x0 + step, y0 + step, z);
      glVertex3f(x0, y0 + step, z);
    }
  }
  glEnd();
}

void expectColour(Rgba actual, Rgba expected, int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ": channel " << c << " is " << actual[0] << ","
                                                   << actual[1] << "," << actual[2];
  }
}

Rgba pixelAt(int x, int y) { return test::readScreen(x, y, 1, 1).at(x, y); }

class SceneDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = test::glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    createScene3D();
    scene_ = scene3D();
    projectSettings().debugMode = 0;
    engine_->orientation = 0;
    resetRenderState(engine_);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    begin3D(1, 100, 90);
    glColor4f(1, 1, 1, 1);
  }
  void TearDown() override {
    if (!engine_) return;
    useShader(-1);
    end3D();
    engine_->orientation = 0;
    resetRenderState(engine_);
    setDebugOutputSink(nullptr);
    projectSettings().debugMode = 0;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  OpenGLVerivure* engine_ = nullptr;
  Verivure3D* scene_ = nullptr;
};

TEST_F(SceneDrawing, LitQuadUnderEachLightType) {
  // Colour material takes the white colour as ambient too before the lights pick the diffuse
  // part: the light model's ambient 0.2 adds 51 to every channel.
  glEnableCached(GL_COLOR_MATERIAL);
  // Directional, shining along -z onto the quad: full red.
  setLight(0, RED, 0, 0, 0, 0, 0, -1, 180);
  drawGridQuad(-10, 8, 16);
  expectColour(pixelAt(128, 64), {255, 51, 51, 255}, 3, "directional");
  expectColour(pixelAt(screenX(7), screenY(-7)), {255, 51, 51, 255}, 3, "directional, corner");

  // Point light 5 in front of the quad: full green at the centre, cos = 5 / sqrt(125) at x = 10.
  begin3D(1, 100, 90);
  glEnableCached(GL_COLOR_MATERIAL);
  setLight(1, GREEN, 0, 0, -5, 0, 0, 0, 120);
  EXPECT_EQ(scene_->lightsOn, 2);
  drawGridQuad(-10, 16, 32);
  expectColour(pixelAt(128, 64), {51, 255, 51, 255}, 3, "point");
  expectColour(pixelAt(screenX(10), 64), {51, 51 + 114, 51, 255}, 8, "point, off centre");

  // Spot of 20 degrees: lit at the centre, dark at 45 degrees off its axis.
  begin3D(1, 100, 90);
  glEnableCached(GL_COLOR_MATERIAL);
  setLight(2, BLUE, 0, 0, -5, 0, 0, -1, 20);
  drawGridQuad(-10, 16, 64);
  expectColour(pixelAt(128, 64), {51, 51, 255, 255}, 3, "spot");
  expectColour(pixelAt(screenX(5), 64), {51, 51, 51, 255}, 3, "spot, outside the cone");

  // A negative cutoff is a spot GL accepts; turning the last light off ends lighting.
  setLight(3, WHITE, 0, 0, -5, 0, 0, -1, -5);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLfloat cutoff = -1;
  glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, &cutoff);
  EXPECT_EQ(cutoff, 0);
  setLight(2, 0, 0, 0, 0, 0, 0, 0, 0);
  setLight(3, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(scene_->lightsOn, 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// What each kind of light gives the GL, with the camera at the origin looking down -z (so eye
// and world coordinates agree): position, specular part, cutoff and spot direction.
TEST_F(SceneDrawing, LightParametersOfEachKind) {
  struct Case {
    const char* what;
    float p[3], d[3], cutoff;
    float position[4], specular[4], expectedCutoff, spotDirection[3];
  } cases[] = {
      {"from +z", {0, 0, 0}, {0, 0, 0}, 45, {0, 0, 1, 0}, {0, 0, 0, 1}, 180, {0, 0, -1}},
      {"directional", {5, 5, 5}, {0, -3, 4}, 180, {0, 0.6f, -0.8f, 0}, {0, 0, 0, 1}, 180, {0, 0, -1}},
      {"point", {1, 2, -3}, {1, 0, 0}, 120, {1, 2, -3, 1}, {1, 0, 0, 1}, 180, {0, 0, -1}},
      {"spot", {1, 2, -3}, {0, 0, -2}, 30, {1, 2, -3, 1}, {1, 0, 0, 1}, 30, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    begin3D(1, 100, 90);
    setLight(4, RED, c.p[0], c.p[1], c.p[2], c.d[0], c.d[1], c.d[2], c.cutoff);
    float position[4], specular[4], cutoff, direction[3];
    glGetLightfv(GL_LIGHT4, GL_POSITION, position);
    glGetLightfv(GL_LIGHT4, GL_SPECULAR, specular);
    glGetLightfv(GL_LIGHT4, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(GL_LIGHT4, GL_SPOT_DIRECTION, direction);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(position[i], c.position[i], 1e-6) << c.what << ": position " << i;
      EXPECT_NEAR(specular[i], c.specular[i], 1e-6) << c.what << ": specular " << i;
    }
    EXPECT_EQ(cutoff, c.expectedCutoff) << c.what;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(direction[i], c.spotDirection[i], 1e-6) << c.what << ": direction " << i;
    setLight(4, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

TEST_F(SceneDrawing, FogColourAtAKnownDepth) {
  struct Case {
    double nearPlane, farPlane;
    int colour, mode;
    double a, b;
    Rgba expected;
  } cases[] = {
      {1, 100, BLUE, 0, 0, 20, {128, 128, 255, 255}},  // linear, halfway at 10
      {1, 21, 0, 0, 0, 0, {140, 140, 140, 255}},       // linear over near 1 .. far 21
      {1, 100, 0, 1, 0.1, 0, {94, 94, 94, 255}},       // exp(-1)
      {1, 100, -1, 0, 0, 20, {255, 255, 255, 255}},    // off
  };
  for (const Case& c : cases) {
    begin3D(c.nearPlane, c.farPlane, 90);
    glColor4f(1, 1, 1, 1);
    setFog(c.colour, c.mode, c.a, c.b);
    drawGridQuad(-10, 8, 1);
    expectColour(pixelAt(128, 64), c.expected, 2, "fog centre");
    expectColour(pixelAt(screenX(7), screenY(7)), c.expected, 2, "fog corner");
  }
  setFog(-1, 0, 0, 0);
}

TEST_F(SceneDrawing, ShadowPassDarkensExactlyTheMarkedPixels) {
  drawGridQuad(-10, 30, 1);
  setLight(-3, BLUE, 0, 0, 0, 0, 0, 0, 1);
  ASSERT_EQ(scene_->shadowPassActive, 1);
  // A "volume" face in front of the quad: x -2..2, y -1..1 at z = -5 covers columns
  // 102-153 and rows 51-76 (12.8 pixels a unit there).
  glColor4f(1, 0, 0, 1);
  drawGridQuad(-5, 1, 1);
  glBegin(GL_QUADS);
  glVertex3f(-2, -1, -5);
  glVertex3f(2, -1, -5);
  glVertex3f(2, 1, -5);
  glVertex3f(-2, 1, -5);
  glEnd();
  // The square x, y -1..1 was drawn twice and inverted the stencil back: no shadow there.
  setLight(-3, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(scene_->shadowPassActive, 0);
  EXPECT_EQ(engine_->viewportWidth, test::SCREEN_WIDTH);
  test::ScreenArea screen = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  int wrong = 0;
  for (int y = 0; y < test::SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < test::SCREEN_WIDTH; ++x) {
      const bool inVolume = x >= 102 && x <= 153 && y >= 51 && y <= 76;
      const bool inSquare = x >= 115 && x <= 140 && y >= 51 && y <= 76;
      const bool shadowed = inVolume && !inSquare;
      const Rgba expected = shadowed ? Rgba{128, 128, 255, 255} : Rgba{255, 255, 255, 255};
      const Rgba got = screen.at(x, y);
      bool same = true;
      for (int c = 0; c < 3; ++c) same = same && std::abs(got[c] - expected[c]) <= 1;
      // The square's edges fall on pixel centres within rounding; leave them out.
      const bool squareEdge = (x == 115 || x == 140) && inVolume;
      if (!same && !squareEdge && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << got[0] << "," << got[1] << "," << got[2];
      }
    }
  }
  // The pass is over: colours are written again and the stencil is clear.
  glColor4f(0, 1, 0, 1);
  drawGridQuad(-5, 1, 1);
  expectColour(pixelAt(128, 64), {0, 255, 0, 255}, 0, "after the pass");
  GLint stencil = -1;
  glReadPixels(110, 60, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  EXPECT_EQ(stencil, 0);
}

TEST_F(SceneDrawing, PointsLandAtTheirProjectedPixelInEveryOrientation) {
  const int W = test::SCREEN_WIDTH, H = test::SCREEN_HEIGHT;
  for (int orientation = 0; orientation < 4; ++orientation) {
    SCOPED_TRACE(orientation);
    end3D();
    engine_->orientation = orientation;
    setWindowViewport(engine_, 0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    begin3D(1, 100, 60);
    setCamera(2, 3, 4, 0, 0, -10);
    const double point[3] = {1.5, -0.5, -9};
    double sx, sy, depth;
    ASSERT_TRUE(projectToScreen(point[0], point[1], point[2], sx, sy, depth));
    drawPoint3D(point[0], point[1], point[2], 3, GREEN);
    const int x = static_cast<int>(sx), y = static_cast<int>(sy);
    // Program pixel (x, y) on the window.
    int px = x, py = y;
    switch (orientation) {
      case 1: px = W - 1 - y, py = x; break;
      case 2: px = W - 1 - x, py = H - 1 - y; break;
      case 3: px = y, py = H - 1 - x; break;
      default: break;
    }
    expectColour(pixelAt(px, py), {0, 255, 0, 255}, 0, "point");
    expectColour(pixelAt(px + 4 < W ? px + 4 : px - 4, py), {0, 0, 0, 255}, 0, "beside the point");
  }
}

// A scene drawn into a surface lands on the surface's own picture: a point straight ahead is at
// the picture's centre.
TEST_F(SceneDrawing, APointStraightAheadIsAtTheCentreOfASurface) {
  end3D();
  createSurface(0, 40, 100, 50);
  useSurface(0);
  begin3D(1, 100, 60);
  drawPoint3D(0, 0, -10, 4, GREEN);
  end3D();
  useSurface(-1);
  IntArray pixels;
  ASSERT_EQ(spriteToArray(pixels, 40), 1);
  auto at = [&](int x, int y) { return static_cast<uint32_t>(element(pixels, y * 100 + x)); };
  EXPECT_EQ(at(50, 25), 0xFF00FF00u);
  EXPECT_EQ(at(50, 5) >> 24, 0u) << "above the point the picture is still empty";
  EXPECT_EQ(at(50, 45) >> 24, 0u) << "below the point the picture is still empty";
}

// An opaque red 16 x 16 picture.
ImageBuffer redSquare() {
  ImageBuffer image;
  EXPECT_TRUE(image.resize(16, 16));
  for (int i = 0; i < 16 * 16; ++i) {
    uint8_t* p = image.pixels + i * 4;
    p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
  }
  return image;
}

TEST_F(SceneDrawing, BillboardStandsOnItsPoint) {
  const ImageBuffer image = redSquare();
  ASSERT_TRUE(setSpriteImage(*engine_, 5, image, false));
  // Half width 4, height 8 at scale 1: x -4..4, y 0..8 at z = -10 is columns 102.4-153.6 and
  // rows 12.8-64.
  setCullMode(1);
  drawSprite3D(5, 0, 0, -10, 1);
  EXPECT_EQ(scene_->cullMode, 1) << "the remembered cull mode is back";
  test::ScreenArea screen = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  const struct {
    int x, y;
    bool red;
  } probes[] = {{103, 14, true},  {153, 14, true},  {103, 63, true},  {153, 63, true},  {128, 40, true},
                {101, 40, false}, {155, 40, false}, {128, 11, false}, {128, 65, false}};
  for (const auto& probe : probes) {
    Rgba got = screen.at(probe.x, probe.y);
    EXPECT_EQ(got[0] > 200 && got[1] < 20, probe.red) << probe.x << "," << probe.y;
  }
  drawSprite3D(-1, 0, 0, -10, 1);
  drawSprite3D(70000, 0, 0, -10, 1);

  // After two object textures, a billboard leaves the second texture unit off again.
  ASSERT_TRUE(setSpriteImage(*engine_, 6, image, false));
  setObjectTextures(5, 6);
  glExtensions().glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glExtensions().glActiveTextureARB(GL_TEXTURE0_ARB);
  drawSprite3D(5, 0, 0, -10, 1);
  glExtensions().glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  glExtensions().glActiveTextureARB(GL_TEXTURE0_ARB);
  deleteSprite(*engine_, 5);
  deleteSprite(*engine_, 6);
}

// A billboard as the plain GL of the drawing rules: the model-view matrix read, sprite n bound
// alone with clamped edges and the smoothing filter, the viewing direction as the normal, one
// fan. It asks the GL for everything on every call.
void plainBillboard(OpenGLVerivure& e, int n, float x, float y, float z, float scale) {
  const SpriteRecord& record = e.spriteTable[n];
  float view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  glExtensions().glActiveTextureARB(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  glExtensions().glActiveTextureARB(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, record.texture);
  const GLint filter = e.smoothing ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glNormal3f(view[2], view[6], view[10]);
  const float hw = static_cast<float>(record.width >> 2) * scale, ht = static_cast<float>(record.height >> 1) * scale;
  const float u = (static_cast<float>(record.width) - 0.5f) / record.textureWidth;
  const float v = (static_cast<float>(record.height) - 0.5f) / record.textureHeight;
  const float rx = hw * view[0], ry = hw * view[4], rz = hw * view[8];
  const float ux = ht * view[1], uy = ht * view[5], uz = ht * view[9];
  glBegin(GL_TRIANGLE_FAN);
  glTexCoord2f(0, 0);
  glVertex3f(x - rx, y - ry, z - rz);
  glTexCoord2f(u, 0);
  glVertex3f(x + rx, y + ry, z + rz);
  glTexCoord2f(u, v);
  glVertex3f(x + rx + ux, y + ry + uy, z + rz + uz);
  glTexCoord2f(0, v);
  glVertex3f(x - rx + ux, y - ry + uy, z - rz + uz);
  glEnd();
  // The runtime's caches did not see these changes.
  invalidateGlStateCache();
}

// The 2D matrices that a viewport sets replace the camera in every orientation, so a billboard
// drawn after them stands in the screen's plane: half the sprite's width wide, as high as it.
// A billboard of a font's sprite is smoothed like any other, and the font's text afterwards is
// drawn as sharp as before.
TEST_F(SceneDrawing, FontBillboardLeavesTheTextSharp) {
  ASSERT_TRUE(buildBuiltinFont(*engine_, 0));
  selectFont(0);
  const uint32_t fontTexture = engine_->spriteTable[FIRST_FONT_SPRITE].texture;
  auto fontFilter = [&] {
    GLint bound = 0, filter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return filter;
  };
  setSmoothing(1);
  for (int i = 0; i < 2; ++i) {
    drawSprite3D(FIRST_FONT_SPRITE, i, 0, -10, 1);
    EXPECT_EQ(fontFilter(), GL_NEAREST) << "after billboard " << i;
  }
  setSmoothing(0);
  drawSprite3D(FIRST_FONT_SPRITE, 0, 0, -10, 1);
  EXPECT_EQ(fontFilter(), GL_NEAREST);
}

TEST_F(SceneDrawing, BillboardAfterThe2DViewportFacesTheScreenInEveryOrientation) {
  const ImageBuffer image = redSquare();
  ASSERT_TRUE(setSpriteImage(*engine_, 5, image, false));
  for (int orientation = 0; orientation < 4; ++orientation) {
    SCOPED_TRACE(orientation);
    setOrientation(orientation);
    begin3D(1, 100, 90);
    setCamera(0, 0, 0, 10, 0, 0);  // looking along +x: the camera's right is the z axis
    drawSprite3D(5, 10, 0, 0, 1);
    setViewport(0, 0, 0, 0);
    setCullMode(0);  // y runs down the screen: the quad turns its back
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // x 60 +- 8, y 40 to 56 (the sprite's up is the screen's y axis).
    drawSprite3D(5, 60, 40, 0, 2);
    EXPECT_EQ(getPixel(52, 40), 255) << "top left";
    EXPECT_EQ(getPixel(67, 55), 255) << "bottom right";
    EXPECT_EQ(getPixel(51, 48), 0) << "left of it";
    EXPECT_EQ(getPixel(60, 56), 0) << "below it";
    end3D();
  }
  setOrientation(0);
  deleteSprite(*engine_, 5);
}

ImageBuffer gradient(int width, int height, uint8_t blue) {
  ImageBuffer image;
  EXPECT_TRUE(image.resize(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 255 / (width - 1)), p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
      p[2] = blue, p[3] = 255;
    }
  }
  return image;
}

// The runtime remembers the camera, the texture set-up and the normal from one billboard to the
// next; every change of that state between two billboards must show, so that the picture is the
// plain GL's pixel for pixel.
TEST_F(SceneDrawing, BillboardsMatchPlainGlAcrossStateChanges) {
  using Draw = void (*)(OpenGLVerivure& e, int n, float x, float y, float z, float scale);
  constexpr int SLOT = 9;
  std::vector<MeshObjectX> meshes;
  meshes.push_back(test::makeMesh({test::square(-4, 3, -12, 1.5f)}, BLUE));
  test::fillSlot(SLOT, std::move(meshes));
  const auto scene = [this](Draw billboard) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(setSpriteImage(*engine_, 5, gradient(16, 16, 0), false));
    ASSERT_TRUE(setSpriteImage(*engine_, 6, gradient(8, 32, 255), false));
    begin3D(1, 100, 90);
    setSmoothing(1);
    billboard(*engine_, 5, -7, -5, -10, 0.5f);
    billboard(*engine_, 5, -5, -5, -12, 0.75f);  // another scale
    billboard(*engine_, 6, -3, -5, -10, 0.75f);  // another sprite
    setSmoothing(0);
    billboard(*engine_, 6, -1, -5, -10, 1.5f);  // another filter
    setSmoothing(1);
    billboard(*engine_, 6, 2, -5, -10, 1.5f);
    setCamera(2, 1, 0, 0, 0, -10);  // another camera
    billboard(*engine_, 5, -6, 0, -10, 1);
    drawLine3D(-8, 2, -10, 8, 2, -10, 1, GREEN);  // texturing off for the line
    billboard(*engine_, 5, -2, 0, -10, 1);
    setObjectTextures(5, 6);  // two units, repeating edges
    billboard(*engine_, 6, 1, 0, -10, 1);
    setLight(0, WHITE, 0, 0, 0, -1, 0, -1, 180);  // lit from here on: the normal shows
    drawObject(SLOT, 0, 0, 0, 0);  // its own model-view, both texture units, a normal array
    billboard(*engine_, 5, 2, -2, -10, 1);
    drawSprite(5, 4, 4);  // the same sprite in 2D, repeating edges, no new bind
    billboard(*engine_, 5, 0, 3, -10, 1.5f);
    drawAxes3D(5, -2, -12);  // a model-view of its own, popped
    billboard(*engine_, 5, 4, 0, -10, 1);
    ASSERT_TRUE(setSpriteImage(*engine_, 5, gradient(32, 8, 128), false));  // a new texture
    billboard(*engine_, 5, 6, 2, -10, 1);
    setWindowViewport(engine_, 0, 0, 0, 0);  // the 2D matrices: a billboard in pixels
    setCullMode(0);
    billboard(*engine_, 6, 200, 100, 0, 4);
    glFinish();
  };
  scene([](OpenGLVerivure& e, int n, float x, float y, float z, float scale) {
    drawSprite3D(n, x, y, z, scale);
    (void)e;
  });
  const test::ScreenArea runtime = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  resetRenderState(engine_);
  scene(plainBillboard);
  const test::ScreenArea plain = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  int differing = 0, lit = 0;
  for (std::size_t i = 0; i < plain.pixels.size(); i += 4) {
    if (plain.pixels[i] || plain.pixels[i + 1] || plain.pixels[i + 2]) ++lit;
    if (std::memcmp(&plain.pixels[i], &runtime.pixels[i], 4) != 0) ++differing;
  }
  EXPECT_GT(lit, 2000) << "the billboards are on the screen";
  EXPECT_EQ(differing, 0);
  emptyObjectSlot(*objectSlot(SLOT));
  deleteSprite(*engine_, 5);
  deleteSprite(*engine_, 6);
}

TEST_F(SceneDrawing, AxesPointAlongTheWorldAxes) {
  setCamera(0, 0, 60, 0, 0, 0);
  drawAxes3D(0, 0, 0);
  const struct {
    double x, y, z;
    Rgba colour;
  } probes[] = {{10, 0, 0, {255, 0, 0, 255}}, {0, 10, 0, {0, 255, 0, 255}}};
  for (const auto& probe : probes) {
    double sx, sy, depth;
    ASSERT_TRUE(projectToScreen(probe.x, probe.y, probe.z, sx, sy, depth));
    // A one-pixel line: one of the pixels around the exact position carries its colour.
    test::ScreenArea around = test::readScreen(static_cast<int>(sx) - 1, static_cast<int>(sy) - 1, 3, 3);
    bool found = false;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) found = found || around.at(around.x + x, around.y + y) == probe.colour;
    }
    EXPECT_TRUE(found) << probe.x << "," << probe.y;
  }
}

// Non-black pixels of the screen inside and outside a rectangle.
void countLit(const test::ScreenArea& screen, int left, int top, int right, int bottom, int& inside, int& outside) {
  inside = outside = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      Rgba c = screen.at(x, y);
      if (c[0] + c[1] + c[2] == 0) continue;
      (x >= left && x <= right && y >= top && y <= bottom ? inside : outside)++;
    }
  }
}

TEST_F(SceneDrawing, TextInTheScene) {
  ASSERT_TRUE(buildBuiltinFont(*engine_, 0));
  selectFont(0);
  // Projected: "AB" centred on the point's pixel (128, 64), one 8-pixel cell above it:
  // the same pixels as printText at (120, 56). A size that is 0 as a float projects too.
  std::vector<test::ScreenArea> projected;
  for (double size : {0.0, 1e-46}) {
    test::clearScreenBlack();
    glClear(GL_DEPTH_BUFFER_BIT);
    drawText3D("AB", 0, 0, -10, size);
    projected.push_back(test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT));
  }
  end3D();
  test::clearScreenBlack();
  printText("AB", 120, 56, 0);
  test::ScreenArea printed = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  for (const test::ScreenArea& picture : projected) {
    int lit = 0, different = 0;
    for (int y = 0; y < test::SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < test::SCREEN_WIDTH; ++x) {
        if (printed.at(x, y) != picture.at(x, y)) ++different;
        Rgba c = printed.at(x, y);
        if (c[0] + c[1] + c[2] > 0) ++lit;
      }
    }
    EXPECT_GT(lit, 20);
    EXPECT_EQ(different, 0);
  }

  // As quads of 8 x 8 units a character: x -8..8, y 0..8 at z = -10 is columns 76.8-179.2
  // and rows 12.8-64. Culling and lighting come back on afterwards.
  test::clearScreenBlack();
  glClear(GL_DEPTH_BUFFER_BIT);
  begin3D(1, 100, 90);
  glEnableCached(GL_LIGHTING);
  drawText3D("AB", 0, 0, -10, 1);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  glDisableCached(GL_LIGHTING);
  int inside = 0, outside = 0;
  countLit(test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT), 76, 12, 179, 64, inside, outside);
  EXPECT_GT(inside, 200);
  EXPECT_EQ(outside, 0);
  // Each glyph in its own half.
  countLit(test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT), 76, 12, 127, 64, inside, outside);
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 100);

  // The quads are centred on the whole text, also when a character that has no glyph ends
  // the drawing early: "A", code 128 and "B" start one and a half cells left of the point,
  // and only the "A" is drawn, in x -12..-4 (columns 51.2-102.4).
  test::clearScreenBlack();
  glClear(GL_DEPTH_BUFFER_BIT);
  drawText3D("A\x80" "B", 0, 0, -10, 1);
  countLit(test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT), 51, 12, 102, 64, inside, outside);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

TEST_F(SceneDrawing, LightMarkersInDebugMode) {
  projectSettings().debugMode = 1;
  setLight(0, WHITE, 0, 0, -10, 0, 0, -1, 30);
  // The marker point of size 40 at the light, in red 255, green 200, blue 128.
  expectColour(pixelAt(128, 64), {255, 200, 128, 255}, 1, "marker");
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "lighting is back after the marker";
  // A spot light also shows its direction: a line of width 3 in red 225, green 170, blue 108,
  // here from (-10, 0, -10) along +x through the middle row.
  test::clearScreenBlack();
  setLight(1, WHITE, -10, 0, -10, 1, 0, 0, 30);
  expectColour(pixelAt(screenX(-10), 64), {255, 200, 128, 255}, 1, "spot marker");
  expectColour(pixelAt(200, 64), {225, 170, 108, 255}, 1, "spot direction");
  test::clearScreenBlack();
  setLight(2, WHITE, -10, 0, -10, 1, 0, 0, 120);
  expectColour(pixelAt(200, 64), {0, 0, 0, 255}, 0, "a point light has no direction line");
  projectSettings().debugMode = 0;
  test::clearScreenBlack();
  setLight(1, WHITE, 3, 0, -10, 0, 0, -1, 30);
  expectColour(pixelAt(screenX(3), 64), {0, 0, 0, 255}, 0, "no marker");
}

TEST_F(SceneDrawing, PresentEndsTheShadowPassAndTheShader) {
  FrameHooks saved = frameHooks();
  frameHooks().endShadowPass = endShadowPass;
  frameHooks().afterPresent = resetSceneAfterPresent;
  setTextureMipmapping(1);
  setLight(-3, 0, 0, 0, 0, 0, 0, 0, 1);
  ASSERT_EQ(scene_->shadowPassActive, 1);
  scene_->shaderProgram = 3;
  presentFrame();
  frameHooks() = saved;
  EXPECT_EQ(scene_->shadowPassActive, 0);
  EXPECT_EQ(scene_->mipmapping, 0);
  if (glExtensions().glUseProgramObjectARB) {
    EXPECT_EQ(scene_->shaderProgram, -1);
  }
}

class Shaders : public SceneDrawing {
 protected:
  void SetUp() override {
    SceneDrawing::SetUp();
    if (!engine_) return;
    if (!glExtensions().glCreateShaderObjectARB) GTEST_SKIP() << "no shader objects on this GL";
    debugLines().clear();
    setDebugOutputSink(collectDebugLine);
  }
  std::string write(const char* name, const char* text) {
    std::string path = folder_.file(name);
    test::writeWholeFile(path, text);
    return path;
  }
  test::TemporaryFolder folder_;
};

constexpr const char* PASS_VERTEX = "void main() { gl_Position = ftransform(); }\n";
constexpr const char* GREEN_FRAGMENT = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
constexpr const char* LEVEL_FRAGMENT =
    "uniform float level;\nvoid main() { gl_FragColor = vec4(level, level, 0.0, 1.0); }\n";

TEST_F(Shaders, OneColourForEverythingThenTheFixedPipeline) {
  ASSERT_TRUE(loadShader(0, write("v.glsl", PASS_VERTEX).c_str(), write("f.glsl", GREEN_FRAGMENT).c_str()));
  useShader(0);
  EXPECT_EQ(scene_->shaderProgram, 0);
  glColor4f(1, 0, 0, 1);
  drawGridQuad(-10, 30, 1);
  expectColour(pixelAt(10, 10), {0, 255, 0, 255}, 0, "shader");
  useShader(255);
  EXPECT_EQ(scene_->shaderProgram, -1);
  drawGridQuad(-9, 30, 1);
  expectColour(pixelAt(10, 10), {255, 0, 0, 255}, 0, "fixed pipeline");

  // Only a fragment shader, with a uniform.
  ASSERT_TRUE(loadShader(1, "", write("level.glsl", LEVEL_FRAGMENT).c_str()));
  EXPECT_EQ(scene_->shaderTable[1].vertexShader, 0u);
  useShader(1);
  setShaderUniform("level", 0.5);
  drawGridQuad(-8, 30, 1);
  expectColour(pixelAt(10, 10), {128, 128, 0, 255}, 1, "uniform");
  EXPECT_TRUE(debugLines().empty());
  projectSettings().debugMode = 1;
  setShaderUniform("missing", 1);
  ASSERT_EQ(debugLines().size(), 2u);
  EXPECT_EQ(debugLines()[0], "TXundefined uniform:\n");
  EXPECT_EQ(debugLines()[1], "TXmissing\n");
  useShader(-1);
  debugLines().clear();
  setShaderUniform("level", 1);
  EXPECT_TRUE(debugLines().empty()) << "no active program: nothing happens";
}

TEST_F(Shaders, FailuresGiveTheirMessages) {
  const std::string broken = write("broken.glsl", "void main() { this is not glsl }\n");
  const std::string fragment = write("f.glsl", GREEN_FRAGMENT);
  // Without debugMode nothing is said.
  EXPECT_FALSE(loadShader(2, broken.c_str(), fragment.c_str()));
  EXPECT_TRUE(debugLines().empty());

  projectSettings().debugMode = 1;
  // A broken vertex shader and a good fragment shader: the link step runs and fails.
  EXPECT_FALSE(loadShader(2, broken.c_str(), fragment.c_str()));
  ASSERT_GE(debugLines().size(), 4u);
  const std::vector<std::string>& lines = debugLines();
  auto at = [&](const char* text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == text) return static_cast<int>(i);
    }
    return -1;
  };
  const int vertexFailed = at("TXvertex shader failed\n");
  const int linkFailed = at("TXlink shader failed\n");
  ASSERT_GE(vertexFailed, 1) << "the compile log comes first";
  EXPECT_EQ(linkFailed, static_cast<int>(lines.size()) - 1);
  EXPECT_GT(linkFailed, vertexFailed + 1) << "the link log comes before its message";

  // Only a broken fragment shader.
  debugLines().clear();
  EXPECT_FALSE(loadShader(3, "", broken.c_str()));
  ASSERT_GE(debugLines().size(), 2u);
  EXPECT_EQ(debugLines().back(), "TXfragment shader failed\n");

  // Missing files skip their stages silently; indices outside the table are refused.
  debugLines().clear();
  EXPECT_FALSE(loadShader(4, folder_.file("none.glsl").c_str(), folder_.file("none2.glsl").c_str()));
  EXPECT_FALSE(loadShader(255, "", fragment.c_str()));
  EXPECT_FALSE(loadShader(-1, "", fragment.c_str()));
  EXPECT_TRUE(debugLines().empty());
  EXPECT_TRUE(loadShader(4, folder_.file("none.glsl").c_str(), fragment.c_str()));

  // Without any one of the entry points a load uses: refused, and said once per run.
  const GlExtensions saved = glExtensions();
  void (*const withoutOne[])(GlExtensions&) = {
      [](GlExtensions& gl) { gl.glCreateShaderObjectARB = nullptr; },
      [](GlExtensions& gl) { gl.glCompileShaderARB = nullptr; },
      [](GlExtensions& gl) { gl.glLinkProgramARB = nullptr; },
      [](GlExtensions& gl) { gl.glShaderSourceARB = nullptr; },
      [](GlExtensions& gl) { gl.glGetObjectParameterivARB = nullptr; },
      [](GlExtensions& gl) { gl.glCreateProgramObjectARB = nullptr; },
      [](GlExtensions& gl) { gl.glAttachObjectARB = nullptr; },
  };
  for (auto remove : withoutOne) {
    remove(glExtensions());
    EXPECT_FALSE(loadShader(5, "", fragment.c_str()));
    glExtensions() = saved;
  }
  ASSERT_EQ(debugLines().size(), 1u);
  EXPECT_EQ(debugLines()[0], "TXNo OpenGL 2.0 Shader Support\n");
}

}  // namespace
}  // namespace vantrel
