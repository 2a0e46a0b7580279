// The bitmap decoder on files that other tools wrote (ImageMagick, FFmpeg; see
// bitmaps/MADE_WITH.txt) and on hand-made run-length codes and extended headers: 8- and 4-bit
// run-length compression, 16- and 32-bit bit-field masks, 56-, 108- and 124-byte headers.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/data_stream.h"
#include "gfx2d/image_decoders.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

using test::makeBitmap;
using test::put16;
using test::put32;
using Rgba = std::array<int, 4>;

Rgba pixelAt(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

std::string fixturePath(const std::string& name) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/gfx2d/bitmaps/" + name;
}

// A binary PPM (P6) or PAM (P7) picture as RGBA pixels, rows from the top; a PPM is opaque.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
};

Picture readPicture(const std::string& path) {
  std::istringstream in(test::readWholeFile(path));
  Picture picture;
  std::string magic, word;
  in >> magic;
  int channels = 3, maximum = 0;
  if (magic == "P6") {
    in >> picture.width >> picture.height >> maximum;
  } else {
    while (in >> word && word != "ENDHDR") {
      if (word == "WIDTH") in >> picture.width;
      if (word == "HEIGHT") in >> picture.height;
      if (word == "DEPTH") in >> channels;
      if (word == "MAXVAL") in >> maximum;
    }
  }
  in.get();
  for (int i = 0; i < picture.width * picture.height; ++i) {
    Rgba p = {0, 0, 0, 255};
    for (int c = 0; c < channels; ++c) p[c] = in.get();
    picture.pixels.push_back(p);
  }
  return picture;
}

// The colour a 5-6-5 pixel made from p decodes to: each stored field scaled by 255 / its maximum.
Rgba as565(const Rgba& p) { return {(p[0] >> 3) * 255 / 31, (p[1] >> 2) * 255 / 63, (p[2] >> 3) * 255 / 31, 255}; }
// Bitmap pixels are opaque: an alpha channel in the file is not used.
Rgba opaque(const Rgba& p) { return {p[0], p[1], p[2], 255}; }
Rgba same(const Rgba& p) { return p; }

TEST(BitmapFiles, FilesWrittenByOtherToolsMatchTheirSources) {
  const struct {
    const char* bitmap;
    const char* source;
    Rgba (*expected)(const Rgba&);
  } cases[] = {
      {"rle8.bmp", "picture.ppm", same},               // 8-bit run-length, 40-byte header
      {"palette4_v5.bmp", "picture.ppm", same},        // 4 bits, palette after a 124-byte header
      {"rgb565_v5.bmp", "colours565.ppm", as565},      // 5-6-5 masks in a 124-byte header
      {"rgb565_masks.bmp", "colours565.ppm", as565},   // 5-6-5 masks after a 40-byte header
      {"rgba_v5.bmp", "alpha.pam", opaque},            // 32-bit masks in a 124-byte header
      {"bgra.bmp", "alpha.pam", opaque},               // 32-bit without masks
  };
  for (const auto& c : cases) {
    Picture source = readPicture(fixturePath(c.source));
    ASSERT_GT(source.width, 0) << c.source;
    ImageBuffer image;
    ASSERT_TRUE(decodeBitmap(fixturePath(c.bitmap).c_str(), NO_COLOUR_KEY, image)) << c.bitmap;
    ASSERT_EQ(image.width, source.width) << c.bitmap;
    ASSERT_EQ(image.height, source.height) << c.bitmap;
    EXPECT_EQ(image.authoredAlpha, 0);
    for (int y = 0; y < source.height; ++y) {
      for (int x = 0; x < source.width; ++x) {
        EXPECT_EQ(pixelAt(image, x, y), c.expected(source.pixels[y * source.width + x]))
            << c.bitmap << " at " << x << "," << y;
      }
    }
  }
}

// A bottom-up bitmap with a 40-byte header whose pixel data is given as stored.
std::string bitmapWithData(int width, int height, int bits, uint32_t compression, const std::vector<uint32_t>& palette,
                           const std::vector<uint8_t>& data) {
  const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  std::string out = "BM";
  put32(out, offset + static_cast<uint32_t>(data.size()));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, width);
  put32(out, height);
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, static_cast<uint32_t>(data.size()));
  for (int i = 0; i < 4; ++i) put32(out, 0);
  for (uint32_t colour : palette) put32(out, colour);
  out.append(data.begin(), data.end());
  return out;
}

struct MemoryFile {
  explicit MemoryFile(std::string contents) : bytes(std::move(contents)) {
    name = memoryName(bytes.data(), static_cast<uint32_t>(bytes.size())).text();
  }
  std::string bytes;
  std::string name;
};

// Palette index i has red 10 * i, green 100, blue 200 - i.
std::vector<uint32_t> rampPalette(int entries) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < entries; ++i) palette.push_back(static_cast<uint32_t>(10 * i) << 16 | 100u << 8 | (200u - i));
  return palette;
}
Rgba rampColour(int index) { return {10 * index, 100, 200 - index, 255}; }

void expectIndices(const ImageBuffer& image, const std::vector<std::vector<int>>& rowsFromTop, const char* label) {
  ASSERT_EQ(image.height, static_cast<int>(rowsFromTop.size())) << label;
  for (int y = 0; y < image.height; ++y) {
    ASSERT_EQ(image.width, static_cast<int>(rowsFromTop[y].size())) << label;
    for (int x = 0; x < image.width; ++x) {
      EXPECT_EQ(pixelAt(image, x, y), rampColour(rowsFromTop[y][x])) << label << " at " << x << "," << y;
    }
  }
}

TEST(BitmapFiles, RunLengthCodesOfEightAndFourBits) {
  // 8 bits, rows from the bottom: a run and an odd literal group with its pad byte; an even
  // literal group, a move right and up (skipped pixels keep index 0), a run cut at the row's
  // end, and the end of the picture.
  const std::vector<uint8_t> rle8 = {3, 1, 0, 3, 2, 3, 4, 0xee, 0, 0,     // 1 1 1 2 3 4
                                     0, 4, 5, 6, 7, 5, 0, 2, 1, 1,          // 5 6 7 5 . .
                                     9, 3, 0, 1};                           // . . . . . 3 3 ...
  MemoryFile eight(bitmapWithData(6, 3, 8, 1, rampPalette(8), rle8));
  ImageBuffer image;
  ASSERT_TRUE(decodeBitmap(eight.name.c_str(), NO_COLOUR_KEY, image));
  expectIndices(image, {{0, 0, 0, 0, 0, 3}, {5, 6, 7, 5, 0, 0}, {1, 1, 1, 2, 3, 4}}, "RLE8");

  // 4 bits: a run alternates the two nibbles; literal nibbles come high first, padded to an
  // even number of bytes; the last row ends with the end of the rows, no end-of-picture code.
  const std::vector<uint8_t> rle4 = {4, 0x12, 0, 3, 0x34, 0x50, 0, 0,          // 1 2 1 2 3 4 5
                                     0, 5, 0x67, 0x12, 0x30, 0, 3, 0x45, 0, 0};  // 6 7 1 2 3 4 5 (4)
  MemoryFile four(bitmapWithData(7, 2, 4, 2, rampPalette(16), rle4));
  ASSERT_TRUE(decodeBitmap(four.name.c_str(), NO_COLOUR_KEY, image));
  expectIndices(image, {{6, 7, 1, 2, 3, 4, 5}, {1, 2, 1, 2, 3, 4, 5}}, "RLE4");

  // The colour key applies to run-length pictures like to any other.
  MemoryFile keyed(bitmapWithData(2, 1, 8, 1, {0x000000, 0x00ff00}, {1, 0, 1, 1, 0, 1}));
  ASSERT_TRUE(decodeBitmap(keyed.name.c_str(), 0, image));
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 255, 0, 255}));
}

// A 40-byte-header bitmap from makeBitmap given a longer header: the masks follow the 40
// bytes, the rest of the extension is zero, and the compression field says bit fields.
std::string withExtendedHeader(const std::string& bitmap40, uint32_t headerSize, const std::array<uint32_t, 3>& masks) {
  std::string extension;
  for (uint32_t mask : masks) put32(extension, mask);
  extension.resize(headerSize - 40, '\0');
  std::string out = bitmap40.substr(0, 54) + extension + bitmap40.substr(54);
  auto patch32 = [&](std::size_t at, uint32_t v) {
    std::string bytes;
    put32(bytes, v);
    out.replace(at, 4, bytes);
  };
  patch32(2, static_cast<uint32_t>(out.size()));
  patch32(10, 54 + headerSize - 40);
  patch32(14, headerSize);
  patch32(30, 3);
  return out;
}

TEST(BitmapFiles, ExtendedHeadersAndBitFieldMasks) {
  // 32-bit pixels stored as bytes red, green, blue, x: masks 0xff, 0xff00, 0xff0000.
  // makeBitmap writes 0xRRGGBB as bytes blue, green, red, so give it the channels swapped.
  const std::vector<uint32_t> swapped = {0x0000ff, 0x804020};  // read as red 255; red 0x20 green 0x40 blue 0x80
  const std::vector<uint32_t> words565 = {0xf800, 0x07e0 | 0x001f};
  const struct {
    const char* label;
    std::string bytes;
    Rgba first, second;
  } cases[] = {
      {"56-byte header, 32 bits", withExtendedHeader(makeBitmap(40, 2, 1, 32, {}, swapped), 56, {0xff, 0xff00, 0xff0000}),
       {255, 0, 0, 255}, {0x20, 0x40, 0x80, 255}},
      {"108-byte header, 32 bits", withExtendedHeader(makeBitmap(40, 2, 1, 32, {}, swapped), 108, {0xff, 0xff00, 0xff0000}),
       {255, 0, 0, 255}, {0x20, 0x40, 0x80, 255}},
      {"108-byte header, 16 bits 5-6-5", withExtendedHeader(makeBitmap(40, 2, 1, 16, {}, words565), 108, {0xf800, 0x07e0, 0x001f}),
       {255, 0, 0, 255}, {0, 255, 255, 255}},
      {"124-byte header, 16 bits 4-4-4", withExtendedHeader(makeBitmap(40, 2, 1, 16, {}, {0x0f00, 0x0083}), 124, {0x0f00, 0x00f0, 0x000f}),
       {255, 0, 0, 255}, {0, 136, 51, 255}},
  };
  for (const auto& c : cases) {
    MemoryFile file(c.bytes);
    ImageBuffer image;
    ASSERT_TRUE(decodeBitmap(file.name.c_str(), NO_COLOUR_KEY, image)) << c.label;
    EXPECT_EQ(pixelAt(image, 0, 0), c.first) << c.label;
    EXPECT_EQ(pixelAt(image, 1, 0), c.second) << c.label;
  }

  // Without the bit-field compression a longer header's masks are not used: 16 bits stay 5-5-5.
  std::string plain = withExtendedHeader(makeBitmap(40, 2, 1, 16, {}, {0x7c00, 0x03e0}), 108, {0xf800, 0x07e0, 0x001f});
  plain[30] = 0;
  MemoryFile file(plain);
  ImageBuffer image;
  ASSERT_TRUE(decodeBitmap(file.name.c_str(), NO_COLOUR_KEY, image));
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 255, 0, 255}));
}

TEST(BitmapFiles, RefusesCompressionsItCannotRead) {
  const std::string rgb24 = makeBitmap(40, 2, 2, 24, {}, {0, 0, 0, 0});
  auto withCompression = [](std::string bytes, uint32_t compression) {
    std::string field;
    put32(field, compression);
    return bytes.replace(30, 4, field);
  };
  std::string topDownRle = bitmapWithData(2, 1, 8, 1, rampPalette(2), {2, 1, 0, 1});
  topDownRle.replace(22, 4, std::string("\xff\xff\xff\xff", 4));
  std::string masksCut = makeBitmap(40, 1, 1, 32, {}, {0});
  masksCut = withCompression(masksCut, 3).substr(0, 58);
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"JPEG inside", withCompression(rgb24, 4)},
      {"PNG inside", withCompression(rgb24, 5)},
      {"unknown compression", withCompression(rgb24, 7)},
      {"run lengths of 8 bits on 24-bit pixels", withCompression(rgb24, 1)},
      {"run lengths of 4 bits on 8-bit pixels", bitmapWithData(2, 1, 8, 2, rampPalette(2), {2, 1, 0, 1})},
      {"bit fields on 24-bit pixels", withCompression(rgb24, 3)},
      {"bit fields on palette pixels", bitmapWithData(2, 1, 8, 3, rampPalette(2), {0, 1, 0, 0})},
      {"masks cut off", masksCut},
      {"top-down run lengths", topDownRle},
      {"run lengths without their end", bitmapWithData(4, 2, 8, 1, rampPalette(2), {4, 1, 0, 0, 4})},
      {"run-length literals cut short", bitmapWithData(4, 1, 8, 1, rampPalette(2), {0, 4, 1, 1})},
      {"run-length index past the palette", bitmapWithData(2, 1, 8, 1, rampPalette(2), {2, 5, 0, 1})},
      {"huge run-length picture from four bytes", bitmapWithData(4096, 4096, 8, 1, rampPalette(2), {0, 0, 0, 1})},
  };
  for (const auto& c : cases) {
    MemoryFile file(c.bytes);
    ImageBuffer image;
    EXPECT_FALSE(decodeBitmap(file.name.c_str(), NO_COLOUR_KEY, image)) << c.label;
  }
  // A small picture may end early: the pixels it never reached keep index 0.
  MemoryFile early(bitmapWithData(3, 2, 8, 1, rampPalette(2), {1, 1, 0, 1}));
  ImageBuffer image;
  ASSERT_TRUE(decodeBitmap(early.name.c_str(), NO_COLOUR_KEY, image));
  expectIndices(image, {{0, 0, 0}, {1, 0, 0}}, "ended early");
}

}  // namespace
}  // namespace vantrel
