// Off-screen surfaces on a real GL context: sizes and refusals, drawing into a surface on a
// framebuffer object and through the back-buffer fallback (same picture, window unchanged),
// the end of surface drawing at a present, the depth-format retries and the read-back.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "gfx2d/framebuffers.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/sprite_commands.h"
#include "gfx2d/surfaces.h"
#include "gfx2d/texture_store.h"
#include "tests/gfx2d/gl_drawing_helpers.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/support/test_support.h"
#include "window/frame_loop.h"
#include "window/gl_extensions.h"

namespace vantrel {
namespace {

using test::Rgba;

constexpr Rgba RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255}, HALF{10, 20, 30, 128};

std::string readLog() { return test::readWholeFile(runtimeLogPath().text()); }

class Surfaces : public ::testing::Test {
 protected:
  // The framebuffer flag is saved here because cases overwrite it to force the fallback path, and
  // TearDown puts it back.
  void SetUp() override {
    engine_ = test::glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    framebuffers_ = glExtensions().framebuffersSupported;
    // The present test relies on presentFrame calling endSurfaceDrawing, and viewport resets going
    // through resetSurfaceViewport; TearDown clears both hooks.
    frameHooks().endSurfaceDrawing = endSurfaceDrawing;
    engineHooks().resetViewport = resetSurfaceViewport;
    engine_->orientation = 0;
    resetRenderState(engine_);
  }
  // The surface in use is ended first, so drawing is back on the window before the surface records
  // are released. Sprites 0 to 19 cover every sprite number the tests here give a surface.
  void TearDown() override {
    if (!engine_) return;
    endSurface(*engine_);
    glExtensions().framebuffersSupported = framebuffers_;
    setFramebufferAlphaBits(-1);
    for (int s = 0; s < SURFACE_COUNT; ++s) releaseSurface(surfaceRecord(s));
    for (int n = 0; n < 20; ++n) deleteSprite(*engine_, n);
    frameHooks().endSurfaceDrawing = nullptr;
    engineHooks().resetViewport = nullptr;
  }
  // Reads the engine's sprite table directly, so checks see exactly what createSurface stored for
  // that sprite.
  const SpriteRecord& record(int n) const { return engine_->spriteTable[n]; }
  OpenGLVerivure* engine_ = nullptr;
  bool framebuffers_ = false;
};

// Each texture side is the next power of two at or above the picture side, never below 2: 100 x 50
// gives 128 x 64, so uMax = 100/128 = 0.78125 and vMax = 50/64 = 0.78125; 1 gives 2, 3 gives 4, 17
// gives 32, and 256 stays 256.
TEST_F(Surfaces, TextureSizesArePowersOfTwoFromTwo) {
  struct Case {
    int width, height, textureWidth, textureHeight;
  } cases[] = {{100, 50, 128, 64}, {1, 1, 2, 2}, {2, 3, 2, 4}, {17, 256, 32, 256}};
  for (const Case& c : cases) {
    // Surface 1 is made again over sprite 5 in every case, so later cases also resize an existing
    // surface.
    createSurface(1, 5, c.width, c.height);
    EXPECT_EQ(record(5).width, c.width);
    EXPECT_EQ(record(5).height, c.height);
    EXPECT_EQ(record(5).textureWidth, c.textureWidth);
    EXPECT_EQ(record(5).textureHeight, c.textureHeight);
    EXPECT_FLOAT_EQ(record(5).uMax, static_cast<float>(c.width) / c.textureWidth);
    EXPECT_FLOAT_EQ(record(5).vMax, static_cast<float>(c.height) / c.textureHeight);
    EXPECT_EQ(record(5).mipTexture, 0u);
    EXPECT_EQ(surfaceRecord(1).sprite, 5);
    // A framebuffer-object surface records the whole texture size, not the picture size.
    if (framebuffers_) {
      EXPECT_NE(surfaceRecord(1).framebuffer, 0u);
      EXPECT_EQ(surfaceRecord(1).width, c.textureWidth);
      EXPECT_EQ(surfaceRecord(1).height, c.textureHeight);
    }
  }
}

TEST_F(Surfaces, NumbersOutOfRangeAreRefusedWithoutTouchingATable) {
  createSurface(0, 5, 8, 8);
  const SpriteRecord before = record(5);
  // Surface numbers 32 and -1 are out of range: sprite 5 keeps the width and texture from the
  // valid call above.
  createSurface(32, 5, 100, 50);
  createSurface(-1, 5, 100, 50);
  EXPECT_EQ(record(5).width, before.width);
  EXPECT_EQ(record(5).texture, before.texture);
  const SpriteRecord font = record(FIRST_FONT_SPRITE);
  // A font sprite or a negative sprite cannot hold a surface: the font keeps its texture and
  // surface 2 stays without a sprite (-1).
  createSurface(2, FIRST_FONT_SPRITE, 100, 50);
  createSurface(2, -3, 100, 50);
  EXPECT_EQ(record(FIRST_FONT_SPRITE).texture, font.texture);
  EXPECT_EQ(surfaceRecord(2).sprite, -1);
  // An out-of-range number, or a surface never created, leaves the window (-1) as the render
  // target.
  useSurface(32);
  EXPECT_EQ(engine_->renderTarget, -1);
  useSurface(3);  // never created
  EXPECT_EQ(engine_->renderTarget, -1);
}

TEST_F(Surfaces, ASurfaceOfTheSameSizeKeepsItsTextureAndIsClearedAgain) {
  createSurface(0, 5, 100, 50);
  const uint32_t texture = record(5).texture;
  useSurface(0);
  test::fillProgramRect(0, 0, 100, 50, RED);
  useSurface(-1);
  // 90 x 40 rounds to the same 128 x 64 texture as 100 x 50, so the texture name is reused, but
  // its red is cleared to transparent black.
  createSurface(0, 5, 90, 40);
  EXPECT_EQ(record(5).texture, texture);
  test::TextureImage image = test::readTexture(texture);
  EXPECT_EQ(image.at(0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(image.at(50, 30), (Rgba{0, 0, 0, 0}));
}

TEST_F(Surfaces, UsingTheWindowWithoutASurfaceOnlyResetsTheViewport) {
  // Useless viewport first, so the check shows useSurface(-1) restores the whole screen.
  setWindowViewport(engine_, 10, 20, 30, 40);
  useSurface(-1);
  EXPECT_EQ(engine_->renderTarget, -1);
  EXPECT_EQ(engine_->viewportX, 0);
  EXPECT_EQ(engine_->viewportY, 0);
  EXPECT_EQ(engine_->viewportWidth, test::SCREEN_WIDTH);
  EXPECT_EQ(engine_->viewportHeight, test::SCREEN_HEIGHT);
}

// What a 100 x 50 surface holds after the drawing below (and a blue pixel at (50, 1) drawn
// when the surface is used again), in picture coordinates.
Rgba expectedPicture(int x, int y) {
  // The blue pixels lie inside the red area and the undrawn rows, so they are tested first; green
  // and HALF then override red.
  if ((x == 99 && y == 49) || (x == 50 && y == 1)) return BLUE;
  if (x >= 10 && x < 30 && y >= 5 && y < 20) return GREEN;
  if (x >= 40 && x < 60 && y >= 25 && y < 35) return HALF;
  if (y < 3) return {0, 0, 0, 0};  // never drawn: still transparent
  return RED;
}

void drawPicture() {
  // Red starts at row 3, leaving rows 0 to 2 transparent.
  test::fillProgramRect(0, 3, 100, 47, RED);
  test::fillProgramRect(10, 5, 20, 15, GREEN);
  test::fillProgramRect(40, 25, 20, 10, HALF);
  test::fillProgramRect(99, 49, 1, 1, BLUE);
  // Starting at x 100, this lies wholly right of the 100-pixel picture; the window and picture
  // checks show it reaches neither.
  test::fillProgramRect(100, 0, 20, 60, GREEN);  // outside the picture: never seen
}

TEST_F(Surfaces, APictureDrawnIntoASurfaceIsTheSameOnEveryPathAndTheWindowStaysUnchanged) {
  struct Case {
    const char* name;
    bool framebuffers;
    int alphaBits;  // -1: the frame buffer's own
  } cases[] = {{"framebuffer object", true, -1}, {"fallback", false, -1}, {"fallback without alpha bits", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the framebuffer-object case needs the extension; the fallback cases run on any GL.
    if (c.framebuffers && !framebuffers_) continue;
    glExtensions().framebuffersSupported = c.framebuffers;
    setFramebufferAlphaBits(c.alphaBits);
    createSurface(4, 6, 100, 50);
    // The window gets a pattern and is read before drawing, so any screen pixel the surface
    // drawing leaves changed shows up below.
    test::fillWindowWithPattern();
    const test::ScreenArea before = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);

    engine_->orientation = 1;  // the surface is drawn unturned whatever the window's orientation
    useSurface(4);
    EXPECT_EQ(engine_->renderTarget, 4);
    EXPECT_EQ(surfaceFallbackActive(), !c.framebuffers);
    // The viewport is the picture size, 100 x 50, not the 128 x 64 texture.
    EXPECT_EQ(engine_->viewportWidth, 100);
    EXPECT_EQ(engine_->viewportHeight, 50);
    drawPicture();
    useSurface(-1);
    EXPECT_EQ(engine_->renderTarget, -1);
    EXPECT_EQ(engine_->orientation, 1);
    useSurface(4);  // drawing goes on over the picture
    test::fillProgramRect(50, 1, 1, 1, BLUE);
    useSurface(-1);

    const test::ScreenArea after = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
    int changed = 0;
    for (int y = 0; y < test::SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < test::SCREEN_WIDTH; ++x) {
        // Only the first three differing pixels are reported, but any one fails the case.
        if (before.at(x, y) != after.at(x, y) && changed++ < 3) ADD_FAILURE() << "window pixel " << x << "," << y;
      }
    }
    const test::TextureImage texture = test::readTexture(record(6).texture);
    int wrong = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        Rgba want = expectedPicture(x, y);
        // Texture rows run from the bottom: picture row 0 is texture row 49.
        Rgba got = texture.at(x, 49 - y);
        // A transparent pixel's colour does not matter; a frame buffer without alpha has no
        // half transparency to keep.
        if (want[3] == 0) got = {0, 0, 0, got[3]}, want = {0, 0, 0, 0};
        if (c.alphaBits == 0 && want[3] != 0) want[3] = 255;
        if (got != want && wrong++ < 3) {
          ADD_FAILURE() << "picture pixel " << x << "," << y << " is " << got[0] << "," << got[1] << "," << got[2]
                        << "," << got[3];
        }
      }
    }
    // Each case makes surface 4 over sprite 6 again, so orientation and viewport go back to the
    // window's first.
    engine_->orientation = 0;
    setWholeViewport(engine_);
  }
}

TEST_F(Surfaces, ThePictureReadsBackAsAnArrayRowsFromTheTop) {
  if (!framebuffers_) GTEST_SKIP() << "no framebuffer objects";
  createSurface(0, 7, 100, 50);
  useSurface(0);
  drawPicture();
  test::fillProgramRect(50, 1, 1, 1, BLUE);
  useSurface(-1);
  IntArray pixels;
  // The array is row-major from the top, index y * 100 + x. Each element packs red in bits 0 to 7
  // and alpha in bits 24 to 31, so opaque red reads 0xff0000ff.
  ASSERT_EQ(spriteToArray(pixels, 7), 1);
  ASSERT_EQ(pixels.count, 100 * 50);
  for (auto [x, y] : {std::pair{0, 0}, {99, 49}, {10, 5}, {29, 19}, {45, 30}, {0, 49}, {99, 3}}) {
    Rgba want = expectedPicture(x, y);
    uint32_t packed = static_cast<uint32_t>(pixels.elements[y * 100 + x]);
    Rgba got{static_cast<int>(packed & 0xff), static_cast<int>((packed >> 8) & 0xff),
             static_cast<int>((packed >> 16) & 0xff), static_cast<int>(packed >> 24)};
    EXPECT_EQ(got, want) << x << "," << y;
  }
  IntArray untouched;
  // Sprite 8 has no image: spriteToArray returns 0 and leaves the three-element array as it was.
  dimension(untouched, 3);
  EXPECT_EQ(spriteToArray(untouched, 8), 0);  // empty sprite
  EXPECT_EQ(untouched.count, 3);
}

TEST_F(Surfaces, APresentEndsTheSurfaceAndLeavesThePictureInTheSprite) {
  createSurface(0, 5, 20, 10);
  useSurface(0);
  test::fillProgramRect(0, 0, 20, 10, GREEN);
  // The hook set in SetUp ends surface 0 here; the window viewport returns and sprite 5 keeps the
  // green.
  presentFrame();
  EXPECT_EQ(engine_->renderTarget, -1);
  EXPECT_EQ(engine_->viewportWidth, test::SCREEN_WIDTH);
  EXPECT_EQ(test::readTexture(record(5).texture).at(19, 9), GREEN);
}

TEST_F(Surfaces, ABoundSurfaceIsNotBoundAgain) {
  if (!framebuffers_) GTEST_SKIP() << "no framebuffer objects";
  createSurface(0, 5, 16, 16);
  const std::size_t logBefore = readLog().size();
  ASSERT_TRUE(bindFramebuffer(surfaceRecord(0)));
  EXPECT_FALSE(bindFramebuffer(surfaceRecord(0)));
  // The unbind leaves no framebuffer bound for TearDown.
  unbindFramebuffer(surfaceRecord(0));
  EXPECT_NE(readLog().find("Trying to rebind the same FBO again. Need to end first\n", logBefore), std::string::npos);
}

// The renderbuffer storage of the GL, refusing the depth formats listed with GL_INVALID_ENUM.
std::vector<GLenum> refusedFormats;
// Every format asked for, in order, so a case can compare the whole retry sequence.
std::vector<GLenum> requestedFormats;
// The GL's own entry point, put back at the end of the test.
PFNGLRENDERBUFFERSTORAGEEXTPROC realStorage = nullptr;
void APIENTRY refusingStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
  requestedFormats.push_back(format);
  for (GLenum refused : refusedFormats) {
    if (refused == format) {
      glEnable(0xFFFF);  // leaves GL_INVALID_ENUM, as a refused format does
      return;
    }
  }
  // A format not listed reaches the real storage, so the surface still gets a depth buffer.
  realStorage(target, format, width, height);
}

TEST_F(Surfaces, ARefusedDepthFormatIsRetriedWith32AndThen16Bits) {
  if (!framebuffers_) GTEST_SKIP() << "no framebuffer objects";
  struct Case {
    std::vector<GLenum> refused;
    std::vector<GLenum> requested;
    std::vector<std::string> logged;
  } cases[] = {
      {{}, {GL_DEPTH_COMPONENT24}, {}},
      {{GL_DEPTH_COMPONENT24}, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}, {"depth 24 failed, try 32\n"}},
      {{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32},
       {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT16},
       {"depth 24 failed, try 32\n", "depth 32 failed, try 16\n"}},
  };
  realStorage = glExtensions().glRenderbufferStorageEXT;
  // From here createSurface's depth storage goes through refusingStorage, which can refuse formats
  // on request.
  glExtensions().glRenderbufferStorageEXT = refusingStorage;
  for (const Case& c : cases) {
    refusedFormats = c.refused;
    requestedFormats.clear();
    const std::size_t logBefore = readLog().size();
    createSurface(0, 5, 32, 32);
    EXPECT_EQ(requestedFormats, c.requested);
    EXPECT_NE(surfaceRecord(0).framebuffer, 0u);
    EXPECT_NE(surfaceRecord(0).depthBuffer, 0u);
    const std::string log = readLog().substr(logBefore);
    for (const std::string& line : c.logged) EXPECT_NE(log.find(line), std::string::npos) << line;
    // With nothing refused, no log line mentions depth at all.
    if (c.logged.empty()) {
      EXPECT_EQ(log.find("depth"), std::string::npos);
    }
  }
  glExtensions().glRenderbufferStorageEXT = realStorage;
}

TEST_F(Surfaces, ASurfaceOfNoSizeIsRefusedWithALogLine) {
  createSurface(0, 5, 16, 16);
  const std::size_t logBefore = readLog().size();
  // A zero width is not kept as the old 16 x 16: sprite 5 ends up empty and without a framebuffer.
  // The log line names the sizes as 0x10.
  createSurface(0, 5, 0, 10);
  EXPECT_EQ(record(5).width, 0);
  EXPECT_EQ(record(5).texture, 0u);
  EXPECT_EQ(surfaceRecord(0).framebuffer, 0u);
  EXPECT_NE(readLog().find("can't create FBO for neg dims 0x10\n", logBefore), std::string::npos);
  useSurface(0);
  EXPECT_EQ(engine_->renderTarget, -1);
}

}  // namespace
}  // namespace vantrel
