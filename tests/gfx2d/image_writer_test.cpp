// The image-file writer: the format chosen by the name, the bitmap byte for byte, PNG and JPEG
// decoded again, transparency through a bitmap, and failed saves that lose nothing.
#include "gfx2d/image_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_replacement.h"
#include "gfx2d/image_decoders.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

// A width x height picture; pixel(x, y) gives red, green, blue, alpha.
template <typename Pixel>
ImageBuffer makeImage(int width, int height, Pixel pixel) {
  ImageBuffer image;
  // A failed resize is reported but not fatal, so the loop below would then write into a buffer
  // that was never sized; every caller asks for small pictures.
  EXPECT_TRUE(image.resize(width, height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<int, 4> c = pixel(x, y);
      // The cast keeps only the low eight bits, so each caller keeps its channels within 0 to 255;
      // in the PNG test x * 7 reaches 252 at x = 36.
      for (int i = 0; i < 4; ++i) image.pixel(x, y)[i] = static_cast<uint8_t>(c[i]);
    }
  }
  return image;
}

// Returns the four channels as ints so EXPECT_EQ can compare against a brace list and print
// readable numbers.
std::array<int, 4> at(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(ImageFileNames, TheFormatFollowsTheEndOfTheName) {
  struct Case {
    const char* name;
    ImageFileFormat format;
  } cases[] = {
      {"shot.png", ImageFileFormat::Png},     {"shot.PNG", ImageFileFormat::Png},
      {"a.pNg", ImageFileFormat::Png},        {".png", ImageFileFormat::Bitmap},  // fewer than 5 characters
      {"shot.PNG.", ImageFileFormat::Bitmap}, {"shotpng", ImageFileFormat::Bitmap},
      {"shot.jpg", ImageFileFormat::Jpeg},    {"shot.JPG", ImageFileFormat::Jpeg},
      {"shotjpg", ImageFileFormat::Jpeg},     {"jpg", ImageFileFormat::Jpeg},
      {"shot.jpeg", ImageFileFormat::Bitmap}, {"shot.bmp", ImageFileFormat::Bitmap},
      {"", ImageFileFormat::Bitmap},          {"dir/x.png/y.bmp", ImageFileFormat::Bitmap},
  };
  // The table expects ".png" in any case with at least five characters for PNG, while the last
  // three letters "jpg" alone are enough for JPEG, with or without a dot; ".jpeg", the empty name
  // and anything else fall back to Bitmap, and only the end of a path counts.
  for (const Case& c : cases) EXPECT_EQ(imageFileFormatFor(c.name), c.format) << c.name;
}

TEST(ImageFiles, WrittenFilesStartWithTheirFormatsSignature) {
  test::TemporaryFolder folder;
  const ImageBuffer image = makeImage(4, 4, [](int x, int y) { return std::array<int, 4>{x * 60, y * 60, 9, 255}; });
  struct Case {
    const char* name;
    std::string start;
  } cases[] = {{"a.PNG", "\x89PNG"}, {"b.jpeg", "BM"}, {"cjpg", "\xff\xd8\xff"}, {"d.PNG.", "BM"}};
  // The names follow the rules above, so "b.jpeg" and "d.PNG." must come out as bitmaps starting
  // "BM".
  for (const Case& c : cases) {
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(writeImageFile(path.c_str(), image)) << c.name;
    EXPECT_EQ(test::readWholeFile(path).substr(0, c.start.size()), c.start) << c.name;
    // A successful save must not leave its temporary file beside the real one.
    EXPECT_FALSE(test::fileExists(path + FileReplacement::TEMPORARY_SUFFIX));
  }
}

TEST(ImageFiles, AThreeByTwoBitmapIsSeventyEightBytes) {
  const ImageBuffer image = makeImage(3, 2, [](int x, int y) { return std::array<int, 4>{10 * x + 1, 20 * y + 2, 3, 255}; });
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(encodeBitmap(image, bytes));
  // Each 3-pixel, 24-bit row is 9 bytes padded to 12, so 54 header bytes plus 2 × 12 give 78; rows
  // run bottom first, and pixel (2, 1) = (21, 22, 3) is stored as 3, 22, 21; 0x2710 is 10000 in
  // the two resolution fields.
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                          // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,            // size, width, height, planes, bits, compression
      0, 0, 0, 0, 0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // image size, 10000, 10000, colours
      3, 22, 1, 3, 22, 11, 3, 22, 21, 0, 0, 0,                                 // bottom row (y 1): blue, green, red
      3, 2, 1, 3, 2, 11, 3, 2, 21, 0, 0, 0,                                    // top row
  };
  EXPECT_EQ(bytes, expected);
}

TEST(ImageFiles, ATransparentPixelSurvivesABitmapUnderTheDefaultKey) {
  test::TemporaryFolder folder;
  const ImageBuffer image = makeImage(3, 3, [](int x, int y) {
    if (x == 1 && y == 1) return std::array<int, 4>{0, 0, 0, 0};
    if (x == 2 && y == 0) return std::array<int, 4>{50, 60, 70, 200};  // not opaque either
    return std::array<int, 4>{200, 100, 50, 255};
  });
  const std::string path = folder.file("key.bmp");
  ASSERT_TRUE(writeImageFile(path.c_str(), image));
  ImageBuffer plain, keyed;
  ASSERT_TRUE(decodeBitmap(path.c_str(), NO_COLOUR_KEY, plain));
  // Read without a key, the transparent pixel comes back as the key colour 255, 0, 128.
  EXPECT_EQ(at(plain, 1, 1), (std::array<int, 4>{255, 0, 128, 255}));
  ASSERT_TRUE(decodeBitmap(path.c_str(), 0x8000ff, keyed));
  EXPECT_EQ(at(keyed, 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  // The pixel with alpha 200 was also written in the key colour, so any pixel that is not fully
  // opaque becomes transparent.
  EXPECT_EQ(at(keyed, 2, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(at(keyed, 0, 0), (std::array<int, 4>{200, 100, 50, 255}));
}

TEST(ImageFiles, APngKeepsEveryPixelAndItsAlpha) {
  test::TemporaryFolder folder;
  // Odd sizes give rows that are not a multiple of 4 pixels, and alpha varies from 0 to 192, so a
  // lossless round trip must keep every byte.
  const ImageBuffer image =
      makeImage(37, 21, [](int x, int y) { return std::array<int, 4>{x * 7, y * 11, (x * y) & 0xff, (x + y * 3) * 2}; });
  const std::string path = folder.file("all.png");
  ASSERT_TRUE(writeImageFile(path.c_str(), image));
  ImageBuffer decoded;
  ASSERT_TRUE(decodePng(path.c_str(), NO_COLOUR_KEY, decoded));
  ASSERT_EQ(decoded.width, 37);
  ASSERT_EQ(decoded.height, 21);
  // The decoder must report that this file carries alpha of its own.
  EXPECT_EQ(decoded.authoredAlpha, 1);
  EXPECT_EQ(std::vector<uint8_t>(decoded.pixels, decoded.pixels + 37 * 21 * 4),
            std::vector<uint8_t>(image.pixels, image.pixels + 37 * 21 * 4));
}

TEST(ImageFiles, AJpegDecodesToNearlyThePictureWritten) {
  test::TemporaryFolder folder;
  // Flat 8 x 8 blocks, which quality 80 keeps within a few steps.
  const ImageBuffer image = makeImage(32, 16, [](int x, int y) {
    const int block = x / 8 + 4 * (y / 8);
    return std::array<int, 4>{block * 30, 255 - block * 30, (block & 1) * 200, 77};
  });
  const std::string path = folder.file("blocks.jpg");
  ASSERT_TRUE(writeImageFile(path.c_str(), image));
  ImageBuffer decoded;
  ASSERT_TRUE(decodeJpeg(path.c_str(), decoded));
  ASSERT_EQ(decoded.width, 32);
  ASSERT_EQ(decoded.height, 16);
  // Samples at x = 3, 11, 19, 27 and y = 2, 10 sit inside each 8 × 8 block, away from its edges;
  // the block index runs 0 to 7, so red runs from 0 to 210.
  for (int y = 2; y < 16; y += 8) {
    for (int x = 3; x < 32; x += 8) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(decoded, x, y)[c], at(image, x, y)[c], 8) << x << "," << y;
      EXPECT_EQ(at(decoded, x, y)[3], 255);  // JPEG has no alpha
    }
  }
}

TEST(ImageFiles, ASaveThatCannotBeMadeReportsFailureAndLeavesNoFile) {
  test::TemporaryFolder folder;
  const ImageBuffer image = makeImage(2, 2, [](int, int) { return std::array<int, 4>{1, 2, 3, 255}; });
  for (const char* name : {"missing/x.png", "missing/x.jpg", "missing/x.bmp"}) {
    const std::string path = folder.file(name);
    // The folder does not exist, so every format must fail and must not create the file.
    EXPECT_FALSE(writeImageFile(path.c_str(), image)) << name;
    EXPECT_FALSE(test::fileExists(path)) << name;
  }
  EXPECT_FALSE(writeImageFile("mem://       4.00000001", image));
  // A buffer that was never resized has nothing to save, so the write fails before any file
  // appears.
  ImageBuffer empty;
  EXPECT_FALSE(writeImageFile(folder.file("empty.png").c_str(), empty));
  EXPECT_FALSE(test::fileExists(folder.file("empty.png")));
}

TEST(ImageFiles, AFolderInThePlaceOfTheFileIsReplacedWhenEmpty) {
  test::TemporaryFolder folder;
  const std::string path = folder.file("shot.png");
  ASSERT_TRUE(platform::createFolder(path.c_str()));
  const ImageBuffer image = makeImage(2, 2, [](int, int) { return std::array<int, 4>{1, 2, 3, 255}; });
  // An empty folder standing where the file should go must not block the save.
  EXPECT_TRUE(writeImageFile(path.c_str(), image));
  // Bytes 1 to 3 of the PNG signature spell "PNG".
  EXPECT_EQ(test::readWholeFile(path).substr(1, 3), "PNG");
}

// The child side of FullDisk.OldImageFileSurvives, run with a small tmpfs of its own.
TEST(FullDisk, ImageChildSide) {
  const char* folder = platform::getEnvironmentVariable("VANTREL_FULL_DISK_FOLDER");
  // The parent test sets this variable; run on its own, the test skips.
  if (!folder) GTEST_SKIP() << "child side only";
  const std::string filler = std::string(folder) + "/filler";
  const ImageBuffer image = makeImage(60, 40, [](int x, int y) { return std::array<int, 4>{x, y, x ^ y, 255}; });
  for (const char* name : {"old.png", "old.jpg", "old.bmp"}) {
    const std::string file = std::string(folder) + "/" + name;
    // The old file is written first, while there is still room for it.
    test::writeWholeFile(file, "the old picture");
    // Filling the disk makes the next save run out of space partway.
    ASSERT_TRUE(test::fillFileSystem(folder));
    EXPECT_FALSE(writeImageFile(file.c_str(), image)) << name << ": the disk was full";
    // A failed replacement must leave the earlier content intact.
    EXPECT_EQ(test::readWholeFile(file), "the old picture") << name;
    EXPECT_FALSE(test::fileExists(file + FileReplacement::TEMPORARY_SUFFIX)) << name;
    // Deleting the filler frees the space, so the same save must now succeed and change the file;
    // the next name then fills the disk again.
    platform::deleteFile(filler.c_str());
    EXPECT_TRUE(writeImageFile(file.c_str(), image)) << name << ": room again";
    EXPECT_NE(test::readWholeFile(file), "the old picture") << name;
  }
}

// Runs the named child test in its own process on a small tmpfs and expects it to pass.
TEST(FullDisk, OldImageFileSurvives) { test::expectPassesOnSmallTmpfs("FullDisk.ImageChildSide"); }

}  // namespace
}  // namespace vantrel
