// Large images on a real GL context: a picture cut into tiles, drawn and read back through a
// viewport that reaches past the window, pictures too large for a slot, the background that
// every present draws, and slots outside the table.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx2d/large_images.h"
#include "gfx2d/primitives.h"
#include "tests/gfx2d/drawing_fixture.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/support/test_support.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

using test::DrawingTest;
using test::rgb;

// The picture's colour at (x, y): the coarse position in red and green, the tile parity in blue.
int pictureColour(int x, int y) { return rgb(x / 4 % 256, y / 4 % 256, (x / 512 + y / 512) % 2 ? 200 : 40); }

std::string writePicture(const test::TemporaryFolder& folder, const char* name, int width, int height) {
  std::vector<uint32_t> values(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int c = pictureColour(x, y);
      // 0xRRGGBB for the bitmap writer.
      values[static_cast<std::size_t>(y) * width + x] =
          static_cast<uint32_t>(((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff));
    }
  }
  const std::string path = folder.file(name);
  test::writeWholeFile(path, test::makeBitmap(40, width, height, 24, {}, values));
  return path;
}

class LargeImages : public DrawingTest {
 protected:
  void TearDown() override {
    if (engine_) releaseLargeImages(*engine_);
    DrawingTest::TearDown();
  }
  test::TemporaryFolder folder_;
};

// 1000 x 600 is 2 x 2 tiles of 512. Each tile is read through a viewport placed so that the
// picture point lies inside the 256 x 128 window.
TEST_F(LargeImages, APictureOfThousandBySixHundredIsTwoByTwoTiles) {
  const std::string path = writePicture(folder_, "wide.bmp", 1000, 600);
  ASSERT_TRUE(loadLargeImage(*engine_, 4, path.c_str()));
  const LargeImage& image = largeImage(4);
  EXPECT_EQ(image.tilesX, 2);
  EXPECT_EQ(image.tilesY, 2);
  for (int column = 0; column < 2; ++column) {
    for (int row = 0; row < 2; ++row) {
      EXPECT_NE(image.tiles[column][row], 0u);
      EXPECT_EQ(image.textureWidth[column][row], 512);
      EXPECT_EQ(image.imageHeight[column][row], 512);
    }
  }
  EXPECT_EQ(image.tiles[2][0], 0u);
  struct Point {
    int x, y;
  } points[] = {{0, 0}, {511, 511}, {512, 0}, {0, 512}, {512, 512}, {999, 599}, {700, 300}};
  for (const Point& p : points) {
    // The viewport's origin 100 left and 60 above the point: it shows at window (100, 60).
    setViewport(100 - p.x, 60 - p.y, 1024, 1024);
    test::clearScreenBlack();
    drawLargeImage(*engine_, 4);
    EXPECT_EQ(getPixel(100, 60), pictureColour(p.x, p.y)) << p.x << "," << p.y;
  }
  // Drawing leaves no texture, opaque drawing and the alpha test as it was.
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_EQ(engine_->alphaMode, 1.0f);
  releaseLargeImage(*engine_, 4);
  EXPECT_EQ(largeImage(4).tilesX, 0);
  EXPECT_EQ(largeImage(4).tiles[0][0], 0u);
}

// More than 8 tiles across (or down) do not fit a slot: refused, and as a background error 3.
TEST_F(LargeImages, PicturesNeedingMoreThanEightByEightTilesAreRefused) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  const int tile = std::min<int>(limit, 512);
  const std::string wide = writePicture(folder_, "toowide.bmp", 8 * tile + 1, 2);
  const std::string high = writePicture(folder_, "toohigh.bmp", 2, 8 * tile + 1);
  const std::string fits = writePicture(folder_, "fits.bmp", 8 * tile, 2);
  EXPECT_FALSE(loadLargeImage(*engine_, 1, wide.c_str()));
  EXPECT_EQ(largeImage(1).tilesX, 0);
  EXPECT_FALSE(loadLargeImage(*engine_, 1, high.c_str()));
  EXPECT_TRUE(loadLargeImage(*engine_, 1, fits.c_str()));
  EXPECT_EQ(largeImage(1).tilesX, 8);
  loadBackground(wide.c_str());
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(largeImage(0).tilesX, 0);
}

TEST_F(LargeImages, SlotsOutsideTheTableAreRefused) {
  const std::string path = writePicture(folder_, "small.bmp", 20, 20);
  for (int slot : {-1, 8, 1000}) {
    EXPECT_FALSE(loadLargeImage(*engine_, slot, path.c_str()));
    drawLargeImage(*engine_, slot);
    releaseLargeImage(*engine_, slot);
  }
  EXPECT_FALSE(loadLargeImage(*engine_, 2, folder_.file("missing.bmp").c_str()));
}

// The background is drawn by the present in place of the clear, over the whole window
// whatever viewport was set; clearScreen removes it.
TEST_F(LargeImages, TheBackgroundReplacesTheClearAfterEachPresent) {
  FrameHooks savedFrame = frameHooks();
  EngineHooks savedEngine = engineHooks();
  installDrawingHooks();
  const std::string path = writePicture(folder_, "back.bmp", 300, 200);
  setClearColour(rgb(0, 0, 255));
  loadBackground(path.c_str());
  EXPECT_EQ(errorState().errorCode, 0);
  EXPECT_EQ(getPixel(40, 30), pictureColour(40, 30));  // drawn once at once
  setViewport(50, 50, 10, 10);
  presentFrame();
  EXPECT_EQ(getPixel(40, 30), pictureColour(40, 30));
  EXPECT_EQ(getPixel(255, 127), pictureColour(255, 127));
  clearScreen(rgb(0, 0, 255));
  presentFrame();
  EXPECT_EQ(getPixel(40, 30), rgb(0, 0, 255));
  loadBackground(folder_.file("missing.png").c_str());
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(getPixel(40, 30), 0);  // black and cleared
  frameHooks() = savedFrame;
  engineHooks() = savedEngine;
}

// A grab of the window is the background: the next present shows the frame as it was drawn,
// in every orientation, and a second grab of the same size keeps the tile textures.
TEST_F(LargeImages, TheScreenBecomesTheBackgroundInEveryOrientation) {
  FrameHooks savedFrame = frameHooks();
  installDrawingHooks();
  for (int orientation = 0; orientation < 4; ++orientation) {
    setOrientation(orientation);
    setClearColour(0);
    drawRect(10, 20, 5, 3, rgb(255, 0, 0));
    drawRect(100, 60, 2, 2, rgb(0, 255, 0));
    useScreenAsBackground();
    const uint32_t tile = largeImage(0).tiles[0][0];
    EXPECT_NE(tile, 0u);
    presentFrame();
    setOrientation(orientation);
    EXPECT_EQ(getPixel(10, 20), rgb(255, 0, 0)) << orientation;
    EXPECT_EQ(getPixel(14, 22), rgb(255, 0, 0)) << orientation;
    EXPECT_EQ(getPixel(101, 61), rgb(0, 255, 0)) << orientation;
    EXPECT_EQ(getPixel(15, 22), 0) << orientation;
    useScreenAsBackground();
    EXPECT_EQ(largeImage(0).tiles[0][0], tile) << "reused at the same size";
    clearScreen(0);
  }
  frameHooks() = savedFrame;
}

double fakeNow = 0;
double fakeClock() { return fakeNow += 0.25; }
void fakeSleep(int milliseconds) { fakeNow += milliseconds > 0 ? milliseconds : 1; }
std::vector<int> presented;

// The cross-fade on an injected clock: each present shows old * f + new * (1 - f), f = 0.9
// first, then the fraction of the time left; the last one shows the new picture, which is
// then the background.
TEST_F(LargeImages, CrossFadeMixesTowardsTheNewPictureThenMakesItTheBackground) {
  FrameHooks savedFrame = frameHooks();
  installDrawingHooks();
  setClockFunctions(fakeClock, fakeSleep);
  engine_->nextFrameTime = elapsedMs();
  frameHooks().endSurfaceDrawing = [] { presented.push_back(getPixel(30, 30)); };
  const std::string path = folder_.file("blue.bmp");
  test::writeWholeFile(path, test::makeBitmap(40, 300, 200, 24, {}, std::vector<uint32_t>(300 * 200, 0x0000c8)));
  struct Case {
    double milliseconds;
    bool fades;
  } cases[] = {{200, true}, {0, false}, {-5, false}};
  for (const Case& c : cases) {
    presented.clear();
    setClearColour(0);
    drawRect(0, 0, 256, 128, rgb(200, 0, 0));
    crossFadeTo(path.c_str(), c.milliseconds);
    EXPECT_EQ(errorState().errorCode, 0);
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back(), rgb(0, 0, 200)) << c.milliseconds;
    if (c.fades) {
      ASSERT_GE(presented.size(), 3u);
      EXPECT_NEAR(presented[0] & 0xff, 180, 2);          // f = 0.9 of the old red
      EXPECT_NEAR((presented[0] >> 16) & 0xff, 20, 2);   // 0.1 of the new blue
      // The first frame is fixed at 0.9; from then on f is the time left, falling to 0.
      for (std::size_t i = 2; i + 1 < presented.size(); ++i) {
        EXPECT_LE(presented[i] & 0xff, presented[i - 1] & 0xff) << i;
        EXPECT_GE((presented[i] >> 16) & 0xff, (presented[i - 1] >> 16) & 0xff) << i;
      }
    } else {
      EXPECT_EQ(presented.size(), 1u) << c.milliseconds << " ms switches at once";
    }
    EXPECT_NE(largeImage(0).tilesX, 0);
    EXPECT_EQ(largeImage(1).tilesX, 0);
    EXPECT_EQ(largeImage(2).tilesX, 0);
    EXPECT_EQ(getPixel(30, 30), rgb(0, 0, 200));  // the background after the last present
  }
  crossFadeTo(folder_.file("missing.bmp").c_str(), 100);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(largeImage(0).tilesX, 0);
  EXPECT_EQ(getPixel(30, 30), 0);
  setClockFunctions(nullptr, nullptr);
  engine_->nextFrameTime = elapsedMs();
  frameHooks() = savedFrame;
}

}  // namespace
}  // namespace vantrel
