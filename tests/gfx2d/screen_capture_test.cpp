// Screen capture on a real GL context: grabs into sprites in the four orientations, with and
// without frame-buffer alpha (the sprite key), clamped to the window, with the GL pack state
// and the window left as found.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "gfx2d/framebuffers.h"
#include "gfx2d/image_decoders.h"
#include "gfx2d/large_images.h"
#include "gfx2d/screen_capture.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/sprite_commands.h"
#include "gfx2d/texture_store.h"
#include "tests/gfx2d/gl_drawing_helpers.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/support/test_support.h"
#include "window/gl_extensions.h"

namespace vantrel {
namespace {

using test::Rgba;

// KEY is the sprite key colour: it is grabbed opaque when the frame buffer has alpha, and with
// alpha 0 when it has no alpha bits.
constexpr Rgba RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255}, KEY{255, 0, 128, 255},
    OPAQUE_BLACK{0, 0, 0, 255}, NOTHING{0, 0, 0, 0};

// TearDown restores the default alpha bits and orientation and deletes sprites 0 to 19, so every
// test starts with those slots empty.
class ScreenGrabs : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = test::glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    engine_->orientation = 0;
    resetRenderState(engine_);
    clearError();
  }
  void TearDown() override {
    if (!engine_) return;
    setFramebufferAlphaBits(-1);
    engine_->orientation = 0;
    resetRenderState(engine_);
    for (int n = 0; n < 20; ++n) deleteSprite(*engine_, n);
  }
  // Sprite n's picture pixel (x, y) from its texture (top-left origin).
  Rgba spritePixel(int n, int x, int y) {
    const SpriteRecord& sprite = engine_->spriteTable[n];
    return test::readTexture(sprite.texture).at(x, sprite.height - 1 - y);
  }
  // After the orientation changes, the viewport is set again before anything else is drawn or
  // read.
  void useOrientation(int orientation) {
    engine_->orientation = orientation;
    setWindowViewport(engine_, 0, 0, 0, 0);
  }
  OpenGLVerivure* engine_ = nullptr;
};

// The screen drawn by drawScene, in program coordinates.
Rgba sceneColour(int x, int y) {
  if (x == 5 && y == 6) return GREEN;
  if (x == 14 && y == 9) return BLUE;
  if (x >= 5 && x < 15 && y >= 6 && y < 10) return RED;
  if (x >= 20 && x < 23 && y >= 4 && y < 6) return KEY;
  return OPAQUE_BLACK;
}

void drawScene() {
  test::clearScreenBlack();
  test::fillProgramRect(5, 6, 10, 4, RED);
  test::fillProgramRect(5, 6, 1, 1, GREEN);
  test::fillProgramRect(14, 9, 1, 1, BLUE);
  test::fillProgramRect(20, 4, 3, 2, KEY);
}

// The second rectangle lies partly above and to the left of the screen, and those pixels must be
// grabbed as all zero. The texture width is rounded up to a multiple of 16 (24 becomes 32, 9
// becomes 16). Only the first three wrong pixels are reported, and the window read before the grab
// must match the one read after it.
TEST_F(ScreenGrabs, AGrabHoldsWhatWasDrawnInEveryOrientation) {
  struct Rect {
    int x, y, w, h;
  } rects[] = {{3, 4, 24, 12}, {-2, -3, 9, 11}};
  for (int alphaBits : {-1, 0}) {
    setFramebufferAlphaBits(alphaBits);
    for (int orientation = 0; orientation < 4; ++orientation) {
      for (const Rect& r : rects) {
        SCOPED_TRACE("orientation " + std::to_string(orientation) + ", alpha bits " + std::to_string(alphaBits) +
                     ", rectangle at " + std::to_string(r.x) + "," + std::to_string(r.y));
        useOrientation(orientation);
        drawScene();
        const test::ScreenArea before = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
        EXPECT_EQ(grabSprite(9, r.x, r.y, r.w, r.h), 1);
        const SpriteRecord& sprite = engine_->spriteTable[9];
        EXPECT_EQ(sprite.width, r.w);
        EXPECT_EQ(sprite.height, r.h);
        EXPECT_EQ(sprite.textureWidth, 16 * ((r.w + 15) / 16));
        const test::TextureImage texture = test::readTexture(sprite.texture);
        int wrong = 0;
        for (int j = 0; j < r.h; ++j) {
          for (int i = 0; i < r.w; ++i) {
            const int x = r.x + i, y = r.y + j;
            Rgba want = x < 0 || y < 0 ? NOTHING : sceneColour(x, y);
            // Without frame-buffer alpha, the grab itself turns the key colour transparent.
            if (want == KEY && alphaBits == 0) want[3] = 0;
            const Rgba got = texture.at(i, r.h - 1 - j);
            if (got != want && wrong++ < 3) {
              ADD_FAILURE() << "program pixel " << x << "," << y << " grabbed as " << got[0] << "," << got[1] << ","
                            << got[2] << "," << got[3];
            }
          }
        }
        const test::ScreenArea after = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
        EXPECT_TRUE(before.pixels == after.pixels) << "the grab changed the window";
      }
    }
  }
}

// A grab with zero width empties the slot and frees its texture. A grab into a font slot leaves
// the slot as it was.
TEST_F(ScreenGrabs, AGrabOfNoSizeDeletesTheSprite) {
  drawScene();
  grabSprite(3, 0, 0, 10, 10);
  ASSERT_NE(engine_->spriteTable[3].texture, 0u);
  grabSprite(3, 0, 0, 0, 10);
  EXPECT_EQ(engine_->spriteTable[3].width, 0);
  EXPECT_EQ(engine_->spriteTable[3].texture, 0u);
  const SpriteRecord font = engine_->spriteTable[FIRST_FONT_SPRITE];
  grabSprite(FIRST_FONT_SPRITE, 0, 0, 10, 10);  // font slots are not the program's
  EXPECT_EQ(engine_->spriteTable[FIRST_FONT_SPRITE].width, font.width);
  EXPECT_EQ(engine_->spriteTable[FIRST_FONT_SPRITE].texture, font.texture);
}

// The 20 x 20 sprite already has a 32 x 32 texture, which is also what a 30 x 17 grab needs, so
// the texture is kept while the mipmapped copy and the cell size are dropped. Grabbed at (5, 6),
// pixel (0, 0) is the green corner and pixel (9, 3) is the blue pixel at (14, 9).
TEST_F(ScreenGrabs, AGrabOfTheSameSizeKeepsTheTextureAndDropsTheMipmappedCopyAndCells) {
  IntArray pixels;
  dimension(pixels, 20 * 20);
  ASSERT_EQ(spriteFromArray(pixels, 4, 20, 20), 1);
  setFrameSize(4, 10, 10);
  ASSERT_NE(engine_->spriteTable[4].mipTexture, 0u);
  const uint32_t texture = engine_->spriteTable[4].texture;  // 32 x 32, as a 17-32 grab needs
  drawScene();
  grabSprite(4, 5, 6, 30, 17);
  EXPECT_EQ(engine_->spriteTable[4].texture, texture);
  EXPECT_EQ(engine_->spriteTable[4].mipTexture, 0u);
  EXPECT_EQ(engine_->spriteTable[4].frameWidth, 0);
  EXPECT_EQ(spritePixel(4, 0, 0), GREEN);
  EXPECT_EQ(spritePixel(4, 9, 3), BLUE);
}

// Non-default pack and unpack values are set, then a turned grab, a plain grab and, where
// framebuffers exist, a read-back are made. The values must come back unchanged, and the GL
// defaults are restored at the end so later tests are not affected.
TEST_F(ScreenGrabs, GrabsLeaveThePackStateAsFound) {
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  drawScene();
  useOrientation(1);
  grabSprite(5, 0, 0, 17, 9);  // read back and turned
  useOrientation(0);
  grabSprite(6, 0, 0, 17, 9);
  ImageBuffer image;
  if (glExtensions().framebuffersSupported) {
    EXPECT_TRUE(readSpritePixels(*engine_, 6, image));
  }
  GLint alignment = 0, rowLength = 0, skipRows = 0, unpackAlignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  EXPECT_EQ(alignment, 2);
  EXPECT_EQ(rowLength, 3);
  EXPECT_EQ(skipRows, 1);
  EXPECT_EQ(unpackAlignment, 8);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The tile is capped by the limit even below 128: 640 x 480 with a limit of 64 gives 64. 100 x 50
// rounds up to the minimum of 128, and 2000 x 100 needs 2048 to cover its width.
TEST(ScreenTiles, TheTileIsThePowerOfTwoFrom128ThatCoversTheScreenWithinTheLimit) {
  struct Case {
    int width, height, limit, tile;
  } cases[] = {{1024, 768, 2048, 1024}, {1024, 768, 512, 512}, {256, 128, 4096, 256},
               {100, 50, 4096, 128},    {640, 480, 64, 64},    {2000, 100, 8192, 2048}};
  for (const Case& c : cases) {
    EXPECT_EQ(screenTileSize(c.width, c.height, c.limit), c.tile) << c.width << "x" << c.height << " limit " << c.limit;
  }
}

// The screen is 256 x 128, which fits one 256-wide tile, and orientation 1 swaps the image's width
// and height. Only red, green and blue are compared after drawing back, because the grab forces
// alpha to 255. A second grab of the same size reuses the same tile, and the image is released
// after each pass.
TEST_F(ScreenGrabs, TheScreenGrabbedIntoALargeImageIsOpaqueAndDrawsBackUnchanged) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    useOrientation(orientation);
    test::fillWindowWithPattern();  // alpha below 255 everywhere
    const test::ScreenArea before = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
    ASSERT_TRUE(grabToLargeImage(*engine_, 4));
    const LargeImage& image = largeImage(4);
    EXPECT_EQ(image.tilesX, 1);
    EXPECT_EQ(image.tilesY, 1);
    EXPECT_EQ(image.textureWidth[0][0], 256);
    EXPECT_EQ(image.imageWidth[0][0], orientation ? 128 : 256);
    EXPECT_EQ(image.imageHeight[0][0], orientation ? 256 : 128);
    const uint32_t tile = image.tiles[0][0];
    EXPECT_EQ(test::readTexture(tile).at(0, 0)[3], 255) << "no alpha in a picture of the screen";
    test::clearScreenBlack();
    drawLargeImage(*engine_, 4);
    const test::ScreenArea after = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
    int wrong = 0;
    for (int y = 0; y < test::SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < test::SCREEN_WIDTH; ++x) {
        Rgba a = before.at(x, y), b = after.at(x, y);
        if ((a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) && wrong++ < 3) ADD_FAILURE() << "window pixel " << x << "," << y;
      }
    }
    ASSERT_TRUE(grabToLargeImage(*engine_, 4));
    EXPECT_EQ(largeImage(4).tiles[0][0], tile) << "a tile of the same size is reused";
    releaseLargeImage(*engine_, 4);
  }
}

// Saving is skipped without framebuffer objects. TearDown also deletes the last program sprite,
// which the base TearDown (sprites 0 to 19) does not reach and which a test may fill.
class Saving : public ScreenGrabs {
 protected:
  void SetUp() override {
    ScreenGrabs::SetUp();
    if (!engine_) return;
    if (!glExtensions().framebuffersSupported) GTEST_SKIP() << "sprites are read back through framebuffer objects";
  }
  void TearDown() override {
    ScreenGrabs::TearDown();
    if (engine_) deleteSprite(*engine_, LAST_PROGRAM_SPRITE);
  }
  test::TemporaryFolder folder_;
};

// The pixel with alpha 191 must be saved with alpha 255. In orientation 1 the file is the screen's
// height wide and its width high, with pixels at the coordinates the program sees. Afterwards the
// sprite borrowed for the save must be empty again.
TEST_F(Saving, TheScreenIsSavedOpaqueAsTheProgramSeesIt) {
  for (int orientation : {0, 1}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    useOrientation(orientation);
    drawScene();
    test::fillProgramRect(30, 40, 5, 5, {40, 50, 60, 191});  // alpha as transparent blending leaves it
    const std::string path = folder_.file("screen" + std::to_string(orientation) + ".png");
    ASSERT_TRUE(saveScreen(path.c_str()));
    EXPECT_EQ(errorState().errorCode, 0);
    ImageBuffer image;
    ASSERT_TRUE(decodePng(path.c_str(), NO_COLOUR_KEY, image));
    EXPECT_EQ(image.width, orientation ? test::SCREEN_HEIGHT : test::SCREEN_WIDTH);
    EXPECT_EQ(image.height, orientation ? test::SCREEN_WIDTH : test::SCREEN_HEIGHT);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        Rgba want = x >= 30 && x < 35 && y >= 40 && y < 45 ? Rgba{40, 50, 60, 255} : sceneColour(x, y);
        const uint8_t* p = image.pixel(x, y);
        const Rgba got{p[0], p[1], p[2], p[3]};
        if (got != want && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " saved as " << got[3];
      }
    }
    EXPECT_EQ(engine_->spriteTable[LAST_PROGRAM_SPRITE].width, 0) << "the borrowed sprite is free again";
  }
}

// Each int holds red in its lowest byte through alpha in its highest, so element 0 (0x10203000)
// must be saved as 00, 30, 20, 10. The all-zero element 4 must stay fully transparent.
TEST_F(Saving, ASavedSpriteKeepsItsPixels) {
  IntArray pixels;
  dimension(pixels, 5 * 3);
  for (int i = 0; i < 15; ++i) pixels.elements[i] = static_cast<int32_t>(0x10203000u + i * 0x01010101u);
  pixels.elements[4] = 0;  // transparent
  ASSERT_EQ(spriteFromArray(pixels, 8, 5, 3), 1);
  const std::string path = folder_.file("sprite.png");
  ASSERT_TRUE(saveSprite(8, path.c_str()));
  ImageBuffer image;
  ASSERT_TRUE(decodePng(path.c_str(), NO_COLOUR_KEY, image));
  ASSERT_EQ(image.width, 5);
  ASSERT_EQ(image.height, 3);
  for (int i = 0; i < 15; ++i) {
    const uint32_t want = static_cast<uint32_t>(pixels.elements[i]);
    const uint8_t* p = image.pixel(i % 5, i / 5);
    EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24, want) << i;
  }
}

// Saving an empty sprite and saving into a folder that does not exist both fail with
// ERR_NO_SUCH_FILE. The failed screen save must create no file and must still free the sprite it
// borrowed.
TEST_F(Saving, AFailedSaveSetsErrorThree) {
  const std::string missing = folder_.file("missing/shot.png");
  EXPECT_FALSE(saveSprite(11, folder_.file("empty.png").c_str()));  // empty sprite
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  clearError();
  EXPECT_FALSE(saveScreen(missing.c_str()));
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_FALSE(test::fileExists(missing));
  EXPECT_EQ(engine_->spriteTable[LAST_PROGRAM_SPRITE].width, 0);
}

// When the last program sprite is in use, the save borrows the next free one below it, leaves the
// program's sprite and texture untouched, and frees the borrowed slot afterwards.
TEST_F(Saving, TheScreenIsSavedThroughTheHighestFreeSpriteAndLeavesTheProgramsSprites) {
  IntArray pixels;
  dimension(pixels, 4);
  ASSERT_EQ(spriteFromArray(pixels, LAST_PROGRAM_SPRITE, 2, 2), 1);
  const uint32_t texture = engine_->spriteTable[LAST_PROGRAM_SPRITE].texture;
  drawScene();
  EXPECT_TRUE(saveScreen(folder_.file("shot.bmp").c_str()));
  EXPECT_EQ(engine_->spriteTable[LAST_PROGRAM_SPRITE].width, 2);
  EXPECT_EQ(engine_->spriteTable[LAST_PROGRAM_SPRITE].texture, texture);
  EXPECT_EQ(engine_->spriteTable[LAST_PROGRAM_SPRITE - 1].width, 0);
}

}  // namespace
}  // namespace vantrel
