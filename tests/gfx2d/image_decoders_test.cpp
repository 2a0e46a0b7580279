// The bitmap, PNG and JPEG decoders on fixtures made in code, from files and memory names,
// their refusal of damaged input, and the fill of transparent pixels.
#include "gfx2d/image_decoders.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/data_stream.h"
#include "tests/support/test_support.h"
#include "tests/gfx2d/image_fixtures.h"

namespace vantrel {
namespace {

using test::makeBitmap;
using test::makeJpeg;
using test::makePng;
using test::PngLayout;

using Rgba = std::array<int, 4>;

// Widens the four bytes at (x, y) to int so the result compares directly with the Rgba literals in
// the checks; x and y must lie inside the image because the pointer comes straight from
// ImageBuffer::pixel.
Rgba pixelAt(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A memory name that stays valid while the returned text lives.
struct MemoryFile {
  // The name is made from the data pointer and size of bytes after the move, so it refers to this
  // object's own string; a copy of a MemoryFile would keep a name pointing at the original's
  // buffer, so each one must stay in place and unchanged while its name is used.
  explicit MemoryFile(std::string contents) : bytes(std::move(contents)) {
    name = memoryName(bytes.data(), static_cast<uint32_t>(bytes.size())).text();
  }
  // Owns the contents that name refers to.
  std::string bytes;
  // Passed to the decoders in place of a file path.
  std::string name;
};

// Colours are written as 0xRRGGBB, the order the expected pixels are unpacked in below (red is
// colour >> 16).
constexpr uint32_t RED = 0xff0000, GREEN = 0x00ff00, BLUE = 0x0000ff, GREY = 0x808080;

// One header variant: the header size (40 or 12 in the instantiation), the bits per pixel, and
// whether rows are stored from the top.
struct BitmapCase {
  const char* label;
  int headerSize;
  int bits;
  bool topDown;
};
// Lets gtest print the label instead of the raw bytes of the struct when a case fails.
void PrintTo(const BitmapCase& c, std::ostream* out) { *out << c.label; }

class BitmapDepths : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(BitmapDepths, DecodesEveryPixelFromFileAndMemory) {
  const BitmapCase& c = GetParam();
  // Six pixels, one for each entry of colours below.
  const int width = 3, height = 2;
  // Expected colours per pixel, rows from the top.
  std::vector<uint32_t> colours = {RED, GREEN, BLUE, GREY, 0x000000, 0xffffff};
  // palette stays empty for 16, 24 and 32 bits; values gets one entry per pixel, a palette index
  // at 8 bits or fewer and the stored pixel value otherwise.
  std::vector<uint32_t> palette, values;
  if (c.bits <= 8) {
    palette = {0x000000, 0xffffff, RED, GREEN, BLUE, GREY};
    // A 1-bit palette has only two entries, so the expected picture is redrawn in black and white
    // to stay representable.
    if (c.bits == 1) {
      palette.resize(2);
      colours = {0x000000, 0xffffff, 0x000000, 0xffffff, 0xffffff, 0x000000};
    } else if (c.headerSize == 12) {
      // A core header has no colour-count field, so its palette holds all 1 << bits entries: 16 at
      // 4 bits, 256 at 8 bits. The six real colours stay first; 0x123456 fills the rest and never
      // matches an expected colour.
      palette.resize(1u << c.bits, 0x123456);
    }
    // Turns each expected colour into its first palette index, for example GREY into 5 and
    // 0xffffff into 1 with the six-entry palette.
    for (uint32_t colour : colours) {
      for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] == colour) {
          values.push_back(static_cast<uint32_t>(i));
          break;
        }
      }
    }
  } else if (c.bits == 16) {
    // 5-5-5 words; each channel scales by 255 / 31 with integer division.
    values = {31u << 10, 31u << 5, 31u, (16u << 10) | (16u << 5) | 16u, 0, 0x7fff};
    // Grey stored as 16 per channel decodes to 16 * 255 / 31 = 131 = 0x83, hence 0x838383; 0x7fff
    // sets all three 5-bit channels to 31, which gives 255.
    colours = {RED, GREEN, BLUE, 0x838383, 0x000000, 0xffffff};
  } else {
    // At 24 and 32 bits the pixel values are the colours themselves.
    values = colours;
  }
  std::string file = makeBitmap(c.headerSize, width, height, c.bits, palette, values, c.topDown);

  test::TemporaryFolder folder;
  test::writeWholeFile(folder.file("image.bmp"), file);
  MemoryFile memory(file);
  // Each case is decoded once from the file path and once from the memory name, and both must give
  // the same picture.
  for (const std::string& name : {folder.file("image.bmp"), memory.name}) {
    ImageBuffer image;
    ASSERT_TRUE(decodeBitmap(name.c_str(), NO_COLOUR_KEY, image)) << c.label << " from " << name;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // Even the 32-bit case reports no authored alpha, and every pixel is expected opaque.
    EXPECT_EQ(image.authoredAlpha, 0);
    for (int i = 0; i < width * height; ++i) {
      uint32_t colour = colours[i];
      Rgba expected = {int(colour >> 16), int((colour >> 8) & 255), int(colour & 255), 255};
      // Pixel i sits at (i % width, i / width), so index 4 is (1, 1); the expected rows run from
      // the top whether or not the file stores them top-down.
      EXPECT_EQ(pixelAt(image, i % width, i / width), expected) << c.label << " pixel " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BitmapDepths,
    ::testing::Values(BitmapCase{"info 1 bit", 40, 1, false}, BitmapCase{"info 4 bits", 40, 4, false},
                      BitmapCase{"info 8 bits", 40, 8, false}, BitmapCase{"info 16 bits", 40, 16, false},
                      BitmapCase{"info 24 bits", 40, 24, false}, BitmapCase{"info 32 bits", 40, 32, false},
                      BitmapCase{"info 24 bits top-down", 40, 24, true},
                      BitmapCase{"info 8 bits top-down", 40, 8, true}, BitmapCase{"core 1 bit", 12, 1, false},
                      BitmapCase{"core 4 bits", 12, 4, false}, BitmapCase{"core 8 bits", 12, 8, false},
                      BitmapCase{"core 24 bits", 12, 24, false}, BitmapCase{"core 32 bits", 12, 32, false}),
    [](const ::testing::TestParamInfo<BitmapCase>& info) {
      // Test names may hold only letters, digits and underscores, so "info 24 bits top-down"
      // becomes "info_24_bits_top_down".
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(BitmapDecoder, ColourKeyMakesMatchingPixelsTransparentBlack) {
  const uint32_t key = 0x8000ff;  // red 255, green 0, blue 128 packed as red + green*256 + blue*65536
  // 0xff0080 is the keyed colour written as 0xRRGGBB, the same red 255, green 0, blue 128 as the
  // key.
  std::vector<uint32_t> values = {0xff0080, RED, 0xff0080, BLUE};
  MemoryFile file(makeBitmap(40, 2, 2, 24, {}, values));
  ImageBuffer image;
  ASSERT_TRUE(decodeBitmap(file.name.c_str(), static_cast<int>(key), image));
  // A keyed pixel becomes all zero, colour included, not just alpha 0.
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 0, 1), (Rgba{0, 0, 0, 0}));
  // Decoding again with key 0 (black): the 255, 0, 128 pixel no longer matches and comes back
  // opaque with its colour.
  ASSERT_TRUE(decodeBitmap(file.name.c_str(), 0, image)) << "black key";
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 0, 128, 255}));

  // The key applies to palette colours as well.
  MemoryFile indexed(makeBitmap(40, 2, 1, 8, {0x000000, GREEN}, {0, 1}));
  // Index 0 looks up black, which matches key 0, so the key is compared after the palette lookup.
  ASSERT_TRUE(decodeBitmap(indexed.name.c_str(), 0, image));
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 255, 0, 255}));
}

TEST(BitmapDecoder, RefusesDamagedFiles) {
  const std::string good = makeBitmap(40, 4, 4, 24, {}, std::vector<uint32_t>(16, RED));
  // Copies the good file and overwrites bytes from offset; the offsets used follow the
  // little-endian bitmap header: 10 pixel data offset, 14 header size, 18 width, 22 height, 28
  // bits per pixel. For example patched(14, {20, 0, 0, 0}) makes the header claim 20 bytes.
  auto patched = [&](std::size_t offset, std::vector<uint8_t> bytes) {
    std::string s = good;
    for (std::size_t i = 0; i < bytes.size(); ++i) s[offset + i] = static_cast<char>(bytes[i]);
    return s;
  };
  // A label for the failure message and the whole file contents.
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"wrong magic", patched(0, {'B', 'N'})},
      {"file header only", good.substr(0, 14)},
      {"cut in the info header", good.substr(0, 30)},
      {"info header of 20 bytes", patched(14, {20, 0, 0, 0})},
      {"info header of 64 bytes", patched(14, {64, 0, 0, 0})},
      {"2 bits per pixel", patched(28, {2, 0})},
      {"0 bits per pixel", patched(28, {0, 0})},
      {"width 0", patched(18, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xff, 0xff, 0xff, 0xff})},
      {"height 0", patched(22, {0, 0, 0, 0})},
      {"last row missing", good.substr(0, good.size() - 4)},
      {"pixel offset past the end", patched(10, {0xff, 0xff, 0, 0})},
      {"huge size in a small file", patched(18, {0xff, 0xff, 0, 0x10})},
      {"huge height in a small file", patched(22, {0, 0, 0, 0x40})},
      {"most negative height", patched(22, {0, 0, 0, 0x80})},
      {"palette index past the palette",
       makeBitmap(40, 2, 1, 8, {RED, GREEN}, {1, 5})},
      {"8 bits without a palette", makeBitmap(40, 2, 1, 8, {}, {0, 0})},
      {"core palette cut short", makeBitmap(12, 2, 1, 8, {RED}, {0, 0}).substr(0, 40)},
  };
  test::TemporaryFolder folder;
  // Every damaged file must be refused both from memory and from disk; the same bad.bmp is
  // overwritten for each case.
  for (const Case& c : cases) {
    MemoryFile memory(c.bytes);
    test::writeWholeFile(folder.file("bad.bmp"), c.bytes);
    ImageBuffer image;
    EXPECT_FALSE(decodeBitmap(memory.name.c_str(), NO_COLOUR_KEY, image)) << c.label << " (memory)";
    EXPECT_FALSE(decodeBitmap(folder.file("bad.bmp").c_str(), NO_COLOUR_KEY, image)) << c.label << " (file)";
  }
  ImageBuffer image;
  // A path that does not exist is refused.
  EXPECT_FALSE(decodeBitmap(folder.file("missing.bmp").c_str(), NO_COLOUR_KEY, image));
  // An empty name is refused as well.
  EXPECT_FALSE(decodeBitmap("", NO_COLOUR_KEY, image));
}

TEST(BitmapDecoder, ReusesStorageThatIsLargeEnough) {
  MemoryFile large(makeBitmap(40, 8, 8, 24, {}, std::vector<uint32_t>(64, RED)));
  MemoryFile small(makeBitmap(40, 2, 2, 24, {}, std::vector<uint32_t>(4, BLUE)));
  ImageBuffer image;
  // The 8 x 8 decode sizes the storage for 64 pixels.
  ASSERT_TRUE(decodeBitmap(large.name.c_str(), NO_COLOUR_KEY, image));
  const uint8_t* storage = image.pixels;
  ASSERT_TRUE(decodeBitmap(small.name.c_str(), NO_COLOUR_KEY, image));
  // The 2 x 2 picture fits in that storage, so the same pointer is kept rather than a new
  // allocation.
  EXPECT_EQ(image.pixels, storage);
  // The reused storage holds the new picture, not leftovers of the red one.
  EXPECT_EQ(pixelAt(image, 1, 1), (Rgba{0, 0, 255, 255}));
}

// --- PNG ---------------------------------------------------------------------------------

PngLayout rgbLayout(int width, int height, std::vector<uint8_t> rows) {
  // Callers start from this and then change colourType, depth, palette or rows as each case needs.
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = PNG_COLOR_TYPE_RGB;
  layout.rows = std::move(rows);
  return layout;
}

TEST(PngDecoder, ExpandsEveryAcceptedColourTypeToRgba) {
  struct Case {
    const char* label;
    PngLayout layout;
    std::vector<Rgba> expected;  // rows from the top
    // 1 only for files with an alpha channel or a transparency chunk.
    uint8_t authoredAlpha;
  };
  std::vector<Case> cases;
  cases.push_back({"RGB", rgbLayout(2, 1, {255, 0, 0, 1, 2, 3}), {{255, 0, 0, 255}, {1, 2, 3, 255}}, 0});
  {
    PngLayout layout = rgbLayout(2, 1, {10, 20, 30, 40, 50, 60, 70, 0});
    layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The pixel with alpha 0 keeps its colour 50, 60, 70; only a colour key blacks a pixel out.
    cases.push_back({"RGBA", layout, {{10, 20, 30, 40}, {50, 60, 70, 0}}, 1});
  }
  {
    PngLayout layout = rgbLayout(2, 1, {});
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    layout.rows = {0, 200};
    cases.push_back({"grey 8 bits", layout, {{0, 0, 0, 255}, {200, 200, 200, 255}}, 0});
  }
  {
    PngLayout layout = rgbLayout(3, 1, {});
    layout.colourType = PNG_COLOR_TYPE_GRAY;
    layout.depth = 1;
    // 0xa0 is bits 1010 0000; the first three give 1, 0, 1, and a 1-bit grey 1 scales to 255.
    layout.rows = {0xa0};  // 1, 0, 1
    cases.push_back({"grey 1 bit", layout, {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}, 0});
  }
  {
    PngLayout layout = rgbLayout(2, 1, {});
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {{9, 8, 7}, {1, 2, 3}};
    layout.rows = {1, 0};
    cases.push_back({"palette", layout, {{1, 2, 3, 255}, {9, 8, 7, 255}}, 0});
  }
  {
    PngLayout layout = rgbLayout(4, 1, {});
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.depth = 2;
    layout.palette = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
    // 0x1b is bits 00 01 10 11, four 2-bit indices.
    layout.rows = {0x1b};  // 0, 1, 2, 3
    cases.push_back({"palette 2 bits", layout,
                     {{0, 0, 0, 255}, {100, 0, 0, 255}, {0, 100, 0, 255}, {0, 0, 100, 255}}, 0});
  }
  {
    PngLayout layout = rgbLayout(2, 1, {});
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {{9, 8, 7}, {1, 2, 3}};
    // Gives entry 0 alpha 0 and entry 1 alpha 128.
    layout.paletteAlpha = {0, 128};
    layout.rows = {0, 1};
    cases.push_back({"palette with tRNS", layout, {{9, 8, 7, 0}, {1, 2, 3, 128}}, 1});
  }
  {
    PngLayout layout = rgbLayout(2, 1, {5, 6, 7, 1, 1, 1});
    layout.hasTransparentColour = true;
    layout.transparentColour.red = 5;
    layout.transparentColour.green = 6;
    layout.transparentColour.blue = 7;
    // The pixel matching the transparency chunk's colour gets alpha 0 but keeps its colour 5, 6,
    // 7.
    cases.push_back({"RGB with tRNS", layout, {{5, 6, 7, 0}, {1, 1, 1, 255}}, 1});
  }
  {
    // Two big-endian bytes per sample; only the high byte survives, so 0x1234 gives 0x12, 0xffff
    // gives 0xff, 0x0001 gives 0x00 and 0x8000 gives 0x80.
    PngLayout layout = rgbLayout(1, 2, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff, 0x00, 0x01, 0x80, 0x00});
    layout.depth = 16;
    cases.push_back({"RGB 16 bits", layout, {{0x12, 0x56, 0x9a, 255}, {0xff, 0x00, 0x80, 255}}, 0});
  }
  {
    // 9 x 9 spans more than one 8 x 8 interlace block, so the passes must be reassembled; i * 2
    // reaches at most 160 and 255 - i at least 175, all within a byte.
    std::vector<uint8_t> rows;
    for (int i = 0; i < 9 * 9; ++i) {
      rows.insert(rows.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(255 - i)});
    }
    PngLayout layout = rgbLayout(9, 9, rows);
    layout.interlaced = true;
    std::vector<Rgba> expected;
    for (int i = 0; i < 81; ++i) expected.push_back({i, i * 2, 255 - i, 255});
    cases.push_back({"RGB interlaced", layout, expected, 0});
  }

  for (const Case& c : cases) {
    MemoryFile file(makePng(c.layout));
    ImageBuffer image;
    ASSERT_TRUE(decodePng(file.name.c_str(), NO_COLOUR_KEY, image)) << c.label;
    ASSERT_EQ(image.width, c.layout.width) << c.label;
    ASSERT_EQ(image.height, c.layout.height) << c.label;
    EXPECT_EQ(image.authoredAlpha, c.authoredAlpha) << c.label;
    // Expected entries are in row order from the top, mapped to (i % width, i / width).
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(pixelAt(image, int(i) % image.width, int(i) / image.width), c.expected[i])
          << c.label << " pixel " << i;
    }
  }
}

// Samples stored at depth bits, packed into PNG rows (most significant bits first, 16-bit
// samples big-endian).
std::vector<uint8_t> packSamples(int width, int height, int channels, int depth, const std::vector<int>& samples) {
  // Bits per row rounded up to whole bytes: 11 one-bit grey samples give 2 bytes, 11 16-bit RGB
  // pixels give 66.
  const int rowBytes = (width * channels * depth + 7) / 8;
  std::vector<uint8_t> rows(static_cast<std::size_t>(rowBytes) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * channels; ++i) {
      const int v = samples[static_cast<std::size_t>(y) * width * channels + i];
      uint8_t* row = rows.data() + static_cast<std::size_t>(y) * rowBytes;
      if (depth == 16) {
        row[i * 2] = static_cast<uint8_t>(v >> 8);
        row[i * 2 + 1] = static_cast<uint8_t>(v);
      } else {
        const int bit = i * depth;
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | v << (8 - depth - bit % 8));
      }
    }
  }
  return rows;
}

// Every colour type at every depth a PNG may have, plain and interlaced, with and without a
// transparency chunk, as libpng writes them. The accepted ones decode to 8-bit RGBA (smaller
// grey samples scaled up, 16-bit ones cut to their high byte); grey with alpha, stored or made
// from a transparency chunk, is refused.
TEST(PngDecoder, EveryColourTypeAndDepthPlainAndInterlaced) {
  // The bit depths each colour type allows, and how many samples it stores per pixel.
  struct Kind {
    int colourType;
    int channels;
    std::vector<int> depths;
  } kinds[] = {{PNG_COLOR_TYPE_GRAY, 1, {1, 2, 4, 8, 16}},
               {PNG_COLOR_TYPE_RGB, 3, {8, 16}},
               {PNG_COLOR_TYPE_PALETTE, 1, {1, 2, 4, 8}},
               {PNG_COLOR_TYPE_GRAY_ALPHA, 2, {8, 16}},
               {PNG_COLOR_TYPE_RGB_ALPHA, 4, {8, 16}}};
  const int width = 11, height = 7;  // partial blocks in every interlace pass
  for (const Kind& kind : kinds) {
    for (int depth : kind.depths) {
      // Bit 0 of variant selects interlacing and bit 1 a transparency chunk, giving all four
      // combinations.
      for (int variant = 0; variant < 4; ++variant) {
        const bool interlaced = variant & 1;
        const bool transparency = variant & 2;
        const bool hasAlpha = kind.colourType & PNG_COLOR_MASK_ALPHA;
        if (transparency && hasAlpha) continue;  // a transparency chunk is not allowed there
        SCOPED_TRACE("colour type " + std::to_string(kind.colourType) + ", depth " + std::to_string(depth) +
                     (interlaced ? ", interlaced" : "") + (transparency ? ", with tRNS" : ""));
        // The largest sample value: 1 at depth 1, 15 at depth 4, 65535 at depth 16.
        const int maximum = (1 << depth) - 1;
        PngLayout layout;
        layout.width = width;
        layout.height = height;
        layout.colourType = kind.colourType;
        layout.depth = depth;
        layout.interlaced = interlaced;
        std::vector<int> samples;
        for (int i = 0; i < width * height; ++i) {
          // Taking the remainder keeps every sample inside the depth, and palette indices inside
          // the palette, which gets maximum + 1 entries below.
          for (int c = 0; c < kind.channels; ++c) samples.push_back((i * 977 + c * 4099 + 13) % (maximum + 1));
        }
        layout.rows = packSamples(width, height, kind.channels, depth, samples);
        if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
          for (int i = 0; i <= maximum; ++i) {
            layout.palette.push_back({uint8_t(i * 13), uint8_t(255 - i), uint8_t(i * 29)});
            // i * 101 wraps modulo 256 in the uint8_t cast; the expected alpha below uses the same
            // cast, so both agree.
            if (transparency) layout.paletteAlpha.push_back(uint8_t(i * 101));
          }
        } else if (transparency) {
          // The colour of the first pixel is the transparent one.
          layout.hasTransparentColour = true;
          // Grey reads gray and RGB reads red, green and blue, all taken from the first pixel's
          // samples.
          layout.transparentColour.gray = uint16_t(samples[0]);
          layout.transparentColour.red = uint16_t(samples[0]);
          layout.transparentColour.green = uint16_t(samples[kind.channels > 1 ? 1 : 0]);
          layout.transparentColour.blue = uint16_t(samples[kind.channels > 1 ? 2 : 0]);
        }
        MemoryFile file(makePng(layout));
        ImageBuffer image;
        const bool greyWithAlpha = kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                                   (kind.colourType == PNG_COLOR_TYPE_GRAY && transparency);
        ::testing::internal::CaptureStdout();
        const bool decoded = decodePng(file.name.c_str(), NO_COLOUR_KEY, image);
        // Refused files print the message checked below; accepted files must print nothing.
        const std::string output = ::testing::internal::GetCapturedStdout();
        if (greyWithAlpha) {
          EXPECT_FALSE(decoded);
          EXPECT_EQ(output, "File " + file.name + " has unsupported color type.\nTypes GRAY, RGB and RGB_ALPHA are supported.");
          continue;
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(output, "");
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        // For example a palette or RGB file with a transparency chunk reports 1, a plain grey one
        // 0.
        EXPECT_EQ(image.authoredAlpha, hasAlpha || transparency ? 1 : 0);
        // Depth 16 keeps the high byte, depth 8 passes through, and smaller depths scale with
        // integer division: depth 2 value 1 gives 85, depth 4 value 7 gives 119.
        auto eightBits = [&](int v) { return depth == 16 ? v >> 8 : depth == 8 ? v : v * 255 / maximum; };
        for (int i = 0; i < width * height; ++i) {
          const int* s = &samples[static_cast<std::size_t>(i) * kind.channels];
          Rgba expected;
          if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
            const png_color& entry = layout.palette[s[0]];
            // The transparency chunk gives index s[0] the alpha uint8_t(s[0] * 101), matching how
            // paletteAlpha was filled.
            expected = {entry.red, entry.green, entry.blue, transparency ? uint8_t(s[0] * 101) : 255};
          } else if (kind.channels == 1) {
            // Grey with a transparency chunk never gets here because it was refused above, so grey
            // is always opaque.
            expected = {eightBits(s[0]), eightBits(s[0]), eightBits(s[0]), 255};
          } else {
            expected = {eightBits(s[0]), eightBits(s[1]), eightBits(s[2]), hasAlpha ? eightBits(s[3]) : 255};
            // Every pixel whose three samples equal the first pixel's becomes transparent, the
            // first pixel included, while keeping its colour.
            if (transparency && s[0] == samples[0] && s[1] == samples[1] && s[2] == samples[2]) expected[3] = 0;
          }
          // ASSERT ends the whole test at the first wrong pixel, so one broken combination gives
          // one failure instead of up to 77.
          ASSERT_EQ(pixelAt(image, i % width, i / width), expected) << "pixel " << i;
        }
      }
    }
  }
}

TEST(PngDecoder, KeyAppliesToRgbButNotToGrey) {
  MemoryFile rgb(makePng(rgbLayout(2, 1, {0, 0, 0, 255, 0, 128})));
  ImageBuffer image;
  // The key 0x8000ff matches the second pixel, 255, 0, 128, which becomes all zero; the black
  // first pixel stays opaque.
  ASSERT_TRUE(decodePng(rgb.name.c_str(), 0x8000ff, image));
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 0, 0, 0}));
  // With key 0 the black first pixel is keyed instead.
  ASSERT_TRUE(decodePng(rgb.name.c_str(), 0, image));
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));

  PngLayout grey = rgbLayout(2, 1, {0, 9});
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  MemoryFile greyFile(makePng(grey));
  ASSERT_TRUE(decodePng(greyFile.name.c_str(), 0, image));
  // The same black with key 0 is not keyed when the file is grey.
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 255})) << "black stays opaque in a grey PNG";
}

TEST(PngDecoder, RefusesGreyWithAlphaWithTheRuntimeMessage) {
  // A single pixel with grey 7 and alpha 200 is enough to be refused.
  PngLayout layout = rgbLayout(1, 1, {7, 200});
  layout.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  MemoryFile file(makePng(layout));
  ImageBuffer image;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(decodePng(file.name.c_str(), NO_COLOUR_KEY, image));
  std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, "File " + file.name + " has unsupported color type.\nTypes GRAY, RGB and RGB_ALPHA are supported.");
}

TEST(PngDecoder, ChecksOnlyTheLettersOfTheSignature) {
  std::string png = makePng(rgbLayout(1, 1, {1, 2, 3}));
  // Replaces the first signature byte, which is not a letter; the file still decodes.
  png[0] = 0;
  MemoryFile firstByteChanged(png);
  ImageBuffer image;
  EXPECT_TRUE(decodePng(firstByteChanged.name.c_str(), NO_COLOUR_KEY, image));
  // Index 2 is a letter of "PNG", and changing it makes the file fail.
  png[2] = 'X';
  MemoryFile letterChanged(png);
  EXPECT_FALSE(decodePng(letterChanged.name.c_str(), NO_COLOUR_KEY, image));
}

TEST(PngDecoder, FailsCleanlyOnDamagedData) {
  std::vector<uint8_t> rows(32 * 32 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
  const std::string good = makePng(rgbLayout(32, 32, rows));
  std::string badCrc = good;
  // Flipping bits in this byte leaves the chunk's stored checksum wrong.
  badCrc[40] = static_cast<char>(badCrc[40] ^ 0x55);  // inside IDAT
  std::string hugeHeader = good.substr(0, 33);       // signature and IHDR only
  hugeHeader[16] = 0;
  hugeHeader[17] = 0x0f;  // width 0x0f0000 and beyond: more pixels than the file can hold
  // Signature only, cut inside the header chunk, half a file, a bad checksum, a header with no
  // data, and four bytes of signature.
  std::string cases[] = {good.substr(0, 8), good.substr(0, 20), good.substr(0, good.size() / 2),
                         badCrc, hugeHeader, std::string("\x89PNG", 4)};
  for (const std::string& bytes : cases) {
    MemoryFile file(bytes);
    ImageBuffer image;
    EXPECT_FALSE(decodePng(file.name.c_str(), NO_COLOUR_KEY, image)) << bytes.size() << " bytes";
  }
}

// --- JPEG --------------------------------------------------------------------------------

TEST(JpegDecoder, DecodesGreyAndRgbFromFilesOnly) {
  test::TemporaryFolder folder;
  // A flat grey so the lossy coding can return 90 exactly.
  std::vector<uint8_t> grey(16 * 16, 90);
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {200, 40, 90});
  test::writeWholeFile(folder.file("grey.jpg"), makeJpeg(16, 16, 1, grey));
  test::writeWholeFile(folder.file("rgb.jpg"), makeJpeg(16, 16, 3, rgb));

  ImageBuffer image;
  ASSERT_TRUE(decodeJpeg(folder.file("grey.jpg").c_str(), image));
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.authoredAlpha, 0);
  EXPECT_EQ(pixelAt(image, 5, 5), (Rgba{90, 90, 90, 255}));
  ASSERT_TRUE(decodeJpeg(folder.file("rgb.jpg").c_str(), image));
  Rgba p = pixelAt(image, 7, 3);
  // The coloured picture passes through lossy coding and colour conversion, so each channel may be
  // off by up to 3.
  EXPECT_NEAR(p[0], 200, 3);
  EXPECT_NEAR(p[1], 40, 3);
  EXPECT_NEAR(p[2], 90, 3);
  EXPECT_EQ(p[3], 255);

  MemoryFile memory(makeJpeg(16, 16, 1, grey));
  EXPECT_FALSE(decodeJpeg(memory.name.c_str(), image)) << "memory names are not read by the JPEG decoder";
  EXPECT_FALSE(decodeJpeg(folder.path().c_str(), image)) << "a folder";
  // 100 bytes keeps the start of a valid JPEG but cuts off its data.
  test::writeWholeFile(folder.file("cut.jpg"), makeJpeg(16, 16, 1, grey).substr(0, 100));
  test::writeWholeFile(folder.file("text.jpg"), "not a picture");
  EXPECT_FALSE(decodeJpeg(folder.file("text.jpg").c_str(), image));
  EXPECT_FALSE(decodeJpeg(folder.file("cut.jpg").c_str(), image)) << "a file that ends early";
}

// A CMYK file (what print tools write) used to load with cyan, magenta and yellow as red,
// green and blue and black as alpha. It loads as the colours it prints, opaque. Files with the
// Adobe marker store the inks inverted (0 = full ink), as Photoshop writes them; files without
// it store them plainly.
TEST(JpegDecoder, CmykPicturesLoadAsTheirRgbColoursOpaque) {
  test::TemporaryFolder folder;
  struct Patch {
    std::array<int, 4> inks;  // cyan, magenta, yellow, black; 255 = full ink
    Rgba expected;
  } patches[] = {{{0, 0, 0, 0}, {255, 255, 255, 255}},     {{0, 0, 0, 255}, {0, 0, 0, 255}},
                 {{255, 0, 0, 0}, {0, 255, 255, 255}},     {{0, 255, 0, 0}, {255, 0, 255, 255}},
                 {{0, 0, 255, 0}, {255, 255, 0, 255}},     {{0, 0, 0, 128}, {127, 127, 127, 255}},
                 {{51, 102, 0, 51}, {163, 122, 204, 255}}, {{255, 255, 255, 255}, {0, 0, 0, 255}}};
  // Eight patches, so the picture is 128 x 16.
  const int count = sizeof patches / sizeof patches[0];
  // One flat 16 x 16 patch per colour, side by side.
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "with the Adobe marker" : "without it");
    std::vector<uint8_t> samples;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16 * count; ++x) {
        // With the Adobe marker each ink is stored as 255 - ink.
        for (int ink : patches[x / 16].inks) samples.push_back(static_cast<uint8_t>(adobe ? 255 - ink : ink));
      }
    }
    test::writeWholeFile(folder.file("cmyk.jpg"), makeJpeg(16 * count, 16, 4, samples, false, false, adobe));
    ImageBuffer image;
    ASSERT_TRUE(decodeJpeg(folder.file("cmyk.jpg").c_str(), image));
    ASSERT_EQ(image.width, 16 * count);
    for (int i = 0; i < count; ++i) {
      // Sampling the centre of each patch keeps away from block edges, where lossy coding mixes
      // neighbouring patches. The expected colour is each ink's complement times black's
      // complement over 255: for 51, 102, 0, 51 that is 204 * 204 / 255 = 163, 153 * 204 / 255 =
      // 122 and 255 * 204 / 255 = 204.
      const Rgba p = pixelAt(image, i * 16 + 8, 8);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], patches[i].expected[c], 2) << "patch " << i << " channel " << c;
    }
  }
}

TEST(JpegDecoder, OtherComponentCountsFailWithALogLine) {
  test::TemporaryFolder folder;
  test::writeWholeFile(folder.file("two.jpg"), makeJpeg(8, 8, 2, std::vector<uint8_t>(8 * 8 * 2, 100)));
  // The log is read before and after so only the line this decode appended is compared.
  const std::string before = test::readWholeFile(runtimeLogPath().text());
  ImageBuffer image;
  EXPECT_FALSE(decodeJpeg(folder.file("two.jpg").c_str(), image));
  const std::string after = test::readWholeFile(runtimeLogPath().text());
  // Guards the substr below, which needs the log not to have shrunk.
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(after.substr(before.size()), "JPEG: Channels: 2 not supported!\n");
}

// Sets the size a JPEG's frame header claims.
std::string withClaimedSize(std::string jpeg, int width, int height) {
  // Starts after the two-byte start marker and stops while at + 8 is still inside the data; only
  // the first frame header found is changed.
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    // 0xC0, 0xC2, 0xC9 and 0xCA are the baseline, progressive and the two arithmetic-coded frame
    // markers of the JPEG standard.
    if (static_cast<uint8_t>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
      // After the marker come a 2-byte length and a 1-byte precision, so height is at +5 and +6
      // and width at +7 and +8, both big-endian.
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// A damaged file claiming 16384 x 16384 pixels used to load as a grey picture after taking
// gigabytes: the claim is held against what the file can hold before anything is allocated,
// and a file that runs out fails.
TEST(JpegDecoder, RefusesSizesTheFileCannotHoldAndFilesThatEndEarly) {
  test::TemporaryFolder folder;
  std::vector<uint8_t> grey(16 * 16, 90);
  // Varying values so the coded data is not trivially small.
  for (int i = 0; i < 16 * 16; ++i) grey[i] = static_cast<uint8_t>(i * 7);
  const std::string baseline = makeJpeg(16, 16, 1, grey);
  const std::string progressive = makeJpeg(16, 16, 1, grey, true);
  // The two true flags are the same ones used for progressive and arithmetic coding further down.
  const std::string arithmetic = makeJpeg(16, 16, 1, grey, true, true);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"baseline claiming 16384 x 16384, cut", withClaimedSize(baseline, 16384, 16384).substr(0, 300)},
      {"progressive claiming 16384 x 16384, cut", withClaimedSize(progressive, 16384, 16384).substr(0, 300)},
      {"baseline claiming 16384 x 16384, whole", withClaimedSize(baseline, 16384, 16384)},
      {"progressive claiming 4000 x 4000, whole", withClaimedSize(progressive, 4000, 4000)},
      {"baseline claiming 64 x 64: its data runs out", withClaimedSize(baseline, 64, 64)},
      {"progressive, last scan cut", progressive.substr(0, progressive.size() - 40)},
      // A few hundred bytes of arithmetic code asked for a gigabyte of coefficients at once.
      {"arithmetic claiming 48408 x 10760, whole", withClaimedSize(arithmetic, 48408, 10760)},
  };
  // Each case replaces damaged.jpg and must be refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeWholeFile(folder.file("damaged.jpg"), c.bytes);
    ImageBuffer image;
    EXPECT_FALSE(decodeJpeg(folder.file("damaged.jpg").c_str(), image));
  }

  // The tightest honest case: a flat picture whose every block costs one bit still loads.
  std::vector<uint8_t> flat(2048 * 2048, 77);
  // An arithmetic-coded one is far smaller than that, and loads too.
  for (int kind = 0; kind < 3; ++kind) {
    const bool asProgressive = kind == 1;
    const bool asArithmetic = kind == 2;
    SCOPED_TRACE(asArithmetic ? "flat arithmetic" : asProgressive ? "flat progressive" : "flat baseline");
    const std::string jpeg = makeJpeg(2048, 2048, 1, flat, asProgressive, asArithmetic);
    if (asArithmetic) {
      // 2048 x 2048 pixels are 65536 8 x 8 blocks, and one bit per block is 8192 bytes; size * 512
      // < pixels says the arithmetic file is under that.
      EXPECT_LT(jpeg.size() * 512, 2048u * 2048u) << "below the Huffman floor";
    }
    test::writeWholeFile(folder.file("flat.jpg"), jpeg);
    ImageBuffer image;
    ASSERT_TRUE(decodeJpeg(folder.file("flat.jpg").c_str(), image));
    EXPECT_EQ(image.width, 2048);
    // The far corner checks the whole picture was decoded, not only its start.
    EXPECT_EQ(pixelAt(image, 2047, 2047), (Rgba{77, 77, 77, 255}));
  }
  // Past 4096 x 4096 pixels, arithmetic code is held to the Huffman floor as well: a flat
  // picture just over that size is refused however whole it is.
  std::vector<uint8_t> wideFlat(4104 * 4096, 77);
  const std::string bomb = makeJpeg(4104, 4096, 1, wideFlat, false, true);
  // 4104 x 4096 is just over 4096 x 4096, and the file is below one bit per block, under 32832
  // bytes.
  ASSERT_LT(bomb.size() * 512, 4104u * 4096u);
  test::writeWholeFile(folder.file("bomb.jpg"), bomb);
  ImageBuffer image;
  EXPECT_FALSE(decodeJpeg(folder.file("bomb.jpg").c_str(), image));
}

TEST(DecoderChain, TriesBitmapThenPngThenJpegWithoutKey) {
  test::TemporaryFolder folder;
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {0, 0, 0});
  test::writeWholeFile(folder.file("black.jpg"), makeJpeg(16, 16, 3, rgb));
  test::writeWholeFile(folder.file("black.png"), makePng(rgbLayout(1, 1, {0, 0, 0})));
  test::writeWholeFile(folder.file("black.bmp"), makeBitmap(40, 1, 1, 24, {}, {0}));
  test::writeWholeFile(folder.file("junk.bin"), std::string(100, 'x'));
  ImageBuffer image;
  ASSERT_TRUE(decodeImageFile(folder.file("black.jpg").c_str(), 0, image));
  // The same black would be keyed by key 0, so alpha 255 shows the JPEG path ignores the key.
  EXPECT_EQ(pixelAt(image, 0, 0)[3], 255) << "the JPEG decoder takes no key";
  ASSERT_TRUE(decodeImageFile(folder.file("black.png").c_str(), 0, image));
  // The PNG path applies key 0 to its black pixel.
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
  ASSERT_TRUE(decodeImageFile(folder.file("black.bmp").c_str(), 0, image));
  // So does the bitmap path.
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
  // A file no decoder accepts fails the whole chain.
  EXPECT_FALSE(decodeImageFile(folder.file("junk.bin").c_str(), 0, image));
}

// --- fill of transparent pixels ----------------------------------------------------------

TEST(TransparentFill, AveragesOpaqueNeighboursInsideTheImage) {
  // 4 x 4; '.' transparent. Inner pixels are (1,1), (2,1), (1,2), (2,2).
  ImageBuffer image;
  ASSERT_TRUE(image.resize(4, 4));
  auto set = [&](int x, int y, Rgba c) {
    for (int i = 0; i < 4; ++i) image.pixel(x, y)[i] = static_cast<uint8_t>(c[i]);
  };
  for (int y = 0; y < 4; ++y) {
    // Every pixel starts transparent with colour 77, which the fill must replace.
    for (int x = 0; x < 4; ++x) set(x, y, {77, 77, 77, 0});
  }
  set(1, 1, {100, 10, 0, 255});
  set(2, 2, {200, 30, 60, 255});
  set(3, 3, {9, 9, 9, 255});  // opaque, but on the outer edge: never a source
  fillTransparentPixels(image);
  // (2, 1) touches (1, 1) and (2, 2): (100 + 200) / 2 = 150, (10 + 30) / 2 = 20, (0 + 60) / 2 =
  // 30; alpha stays 0.
  EXPECT_EQ(pixelAt(image, 2, 1), (Rgba{150, 20, 30, 0})) << "both inner opaque neighbours";
  // (1, 1) is a diagonal neighbour of (0, 0), so diagonals count.
  EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{100, 10, 0, 0})) << "a corner next to (1,1)";
  EXPECT_EQ(pixelAt(image, 3, 2), (Rgba{200, 30, 60, 0})) << "(3,3) does not count";
  // (2, 1) was just filled but was transparent to begin with, so it is no source; with none, the
  // colour becomes black rather than staying 77.
  EXPECT_EQ(pixelAt(image, 3, 0), (Rgba{0, 0, 0, 0})) << "its only inner neighbour is transparent";
  // Opaque pixels keep colour and alpha.
  EXPECT_EQ(pixelAt(image, 1, 1), (Rgba{100, 10, 0, 255})) << "opaque pixels stay";
  EXPECT_EQ(pixelAt(image, 3, 3), (Rgba{9, 9, 9, 255}));

  ImageBuffer lonely;
  // In a 3 x 1 image every pixel is on the edge, so even the opaque middle one is never a source.
  ASSERT_TRUE(lonely.resize(3, 1));
  for (int x = 0; x < 3; ++x) {
    uint8_t* p = lonely.pixel(x, 0);
    p[0] = p[1] = p[2] = 50;
    p[3] = x == 1 ? 255 : 0;
  }
  fillTransparentPixels(lonely);
  EXPECT_EQ(pixelAt(lonely, 0, 0), (Rgba{0, 0, 0, 0})) << "no neighbour strictly inside: black";
}

}  // namespace
}  // namespace vantrel
