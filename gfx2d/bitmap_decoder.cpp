// The runtime's own Windows bitmap decoder: core (12-byte) and 40-byte info headers and the
// longer headers that extend the 40-byte one with colour masks (52, 56, 108 and 124 bytes);
// 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and top-down rows, palettes, 8- and 4-bit
// run-length compression, bit-field masks for 16 and 32 bits, and the colour key.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx2d/image_decoders.h"
#include "gfx2d/stream_input.h"

namespace vantrel {

namespace {

constexpr int FILE_HEADER_SIZE = 14;
constexpr int CORE_HEADER_SIZE = 12;
constexpr int INFO_HEADER_SIZE = 40;
constexpr int LARGEST_HEADER_SIZE = 124;
constexpr int MASK_BYTES = 12;  // red, green and blue masks

// The compression field of the 40-byte header.
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_RLE8 = 1;
constexpr uint32_t COMPRESSION_RLE4 = 2;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;

// Run-length codes cover at most 255 pixels with two bytes, except for the codes that end a
// row or the picture early or move ahead. Pictures up to RUN_LENGTH_FREE_PIXELS may use those
// freely; a larger one needs as many bytes as its runs would take, so a small file cannot
// make the decoder allocate a huge picture.
constexpr int64_t RUN_LENGTH_FREE_PIXELS = 1 << 20;
constexpr int64_t RUN_LENGTH_PIXELS_PER_BYTE = 128;

struct PaletteEntry {
  uint8_t red, green, blue;
};

// One colour channel of a 16- or 32-bit pixel: the bits of mask, scaled to 0..255.
struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t maximum = 0;  // mask >> shift

  explicit ChannelMask(uint32_t bits = 0) : mask(bits) {
    if (!mask) return;
    while (!((mask >> shift) & 1)) ++shift;
    maximum = mask >> shift;
  }
  uint8_t channel(uint32_t pixel) const {
    if (!maximum) return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>((pixel & mask) >> shift) * 255 / maximum);
  }
};

struct BitmapLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  uint32_t compression = COMPRESSION_NONE;
  uint32_t pixelOffset = 0;
  std::vector<PaletteEntry> palette;
  // Red, green, blue. Without bit fields: 5-5-5 for 16 bits, bytes blue, green, red for 32.
  ChannelMask masks[3];
};

bool readHeaders(DataStream& stream, BitmapLayout& layout) {
  uint8_t fileHeader[FILE_HEADER_SIZE];
  if (!detail::readExactly(stream, fileHeader, FILE_HEADER_SIZE)) return false;
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return false;
  layout.pixelOffset = detail::littleEndian32(fileHeader + 10);

  uint8_t info[LARGEST_HEADER_SIZE];
  if (!detail::readExactly(stream, info, 4)) return false;
  const uint32_t infoSize = detail::littleEndian32(info);
  int64_t height = 0;
  if (infoSize == CORE_HEADER_SIZE) {
    if (!detail::readExactly(stream, info + 4, CORE_HEADER_SIZE - 4)) return false;
    layout.width = static_cast<int16_t>(detail::littleEndian16(info + 4));
    height = static_cast<int16_t>(detail::littleEndian16(info + 6));
    layout.bits = detail::littleEndian16(info + 10);
  } else if (infoSize == INFO_HEADER_SIZE || infoSize == 52 || infoSize == 56 || infoSize == 108 ||
             infoSize == LARGEST_HEADER_SIZE) {
    // The longer headers start with the 40-byte one and carry the colour masks next.
    if (!detail::readExactly(stream, info + 4, infoSize - 4)) return false;
    layout.width = static_cast<int32_t>(detail::littleEndian32(info + 4));
    height = static_cast<int32_t>(detail::littleEndian32(info + 8));
    layout.bits = detail::littleEndian16(info + 14);
    layout.compression = detail::littleEndian32(info + 16);
  } else {
    return false;
  }
  layout.topDown = height < 0;
  if (height < 0) height = -height;
  if (layout.width < 1 || height < 1 || height > INT32_MAX) return false;
  layout.height = static_cast<int>(height);
  switch (layout.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }

  // Run-length pictures are stored bottom-up only; masks exist for 16 and 32 bits only. Any
  // other compression (JPEG or PNG inside, or unknown) cannot be read as rows.
  switch (layout.compression) {
    case COMPRESSION_NONE: break;
    case COMPRESSION_RLE8: if (layout.bits != 8 || layout.topDown) return false; break;
    case COMPRESSION_RLE4: if (layout.bits != 4 || layout.topDown) return false; break;
    case COMPRESSION_BITFIELDS: if (layout.bits != 16 && layout.bits != 32) return false; break;
    default: return false;
  }
  if (layout.compression == COMPRESSION_BITFIELDS) {
    uint8_t masks[MASK_BYTES];
    if (infoSize == INFO_HEADER_SIZE) {
      if (!detail::readExactly(stream, masks, MASK_BYTES)) return false;
    } else {
      std::memcpy(masks, info + INFO_HEADER_SIZE, MASK_BYTES);
    }
    for (int c = 0; c < 3; ++c) layout.masks[c] = ChannelMask(detail::littleEndian32(masks + c * 4));
  } else if (layout.bits == 16) {
    layout.masks[0] = ChannelMask(0x7c00);
    layout.masks[1] = ChannelMask(0x03e0);
    layout.masks[2] = ChannelMask(0x001f);
  } else {
    layout.masks[0] = ChannelMask(0xff0000);
    layout.masks[1] = ChannelMask(0x00ff00);
    layout.masks[2] = ChannelMask(0x0000ff);
  }

  if (infoSize == CORE_HEADER_SIZE) {
    // Only palette formats carry a colour table after the core header.
    if (layout.bits <= 8) {
      int entries = 1 << layout.bits;
      uint8_t table[256 * 3];
      if (!detail::readExactly(stream, table, entries * 3)) return false;
      for (int i = 0; i < entries; ++i) {
        layout.palette.push_back({table[i * 3 + 2], table[i * 3 + 1], table[i * 3]});
      }
    }
  } else if (layout.bits <= 8 && layout.pixelOffset > FILE_HEADER_SIZE + infoSize) {
    // The palette fills the bytes between the info header and the pixels. Entries beyond
    // 256 can never be indexed; they are skipped with the seek to the pixels.
    uint32_t entries = (layout.pixelOffset - FILE_HEADER_SIZE - infoSize) / 4;
    if (entries > 256) entries = 256;
    uint8_t table[256 * 4];
    if (!detail::readExactly(stream, table, entries * 4)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      layout.palette.push_back({table[i * 4 + 2], table[i * 4 + 1], table[i * 4]});
    }
  }
  return true;
}

// Sets a pixel from a palette index; false when the index lies past the palette.
bool setFromPalette(const BitmapLayout& layout, int index, uint8_t* out) {
  if (index >= static_cast<int>(layout.palette.size())) return false;
  out[0] = layout.palette[index].red;
  out[1] = layout.palette[index].green;
  out[2] = layout.palette[index].blue;
  return true;
}

void finishPixel(uint8_t* out, int key) {
  out[3] = 255;
  if (packColour(out[0], out[1], out[2]) == key) std::memset(out, 0, 4);
}

// Converts one stored row into RGBA; false when a palette index lies past the palette.
bool convertRow(const BitmapLayout& layout, const uint8_t* row, uint8_t* out, int key) {
  for (int x = 0; x < layout.width; ++x, out += 4) {
    int index = -1;
    switch (layout.bits) {
      case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
      case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
      case 8: index = row[x]; break;
      case 24: {  // blue, green, red
        const uint8_t* p = row + x * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        break;
      }
      default: {  // 16 and 32 bits through the masks; alpha is not taken from the file
        uint32_t v = layout.bits == 16 ? detail::littleEndian16(row + x * 2) : detail::littleEndian32(row + x * 4);
        for (int c = 0; c < 3; ++c) out[c] = layout.masks[c].channel(v);
        break;
      }
    }
    if (index >= 0 && !setFromPalette(layout, index, out)) return false;
    finishPixel(out, key);
  }
  return true;
}

// Bytes of the stream read in blocks, for the run-length codes.
class ByteReader {
 public:
  explicit ByteReader(DataStream& stream) : stream_(stream) {}
  bool next(uint8_t* byte) {
    if (at_ == filled_) {
      int64_t left = detail::bytesLeft(stream_);
      if (left <= 0) return false;
      filled_ = static_cast<int>(std::min<int64_t>(left, sizeof buffer_));
      if (!detail::readExactly(stream_, buffer_, filled_)) return false;
      at_ = 0;
    }
    *byte = buffer_[at_++];
    return true;
  }

 private:
  DataStream& stream_;
  uint8_t buffer_[4096];
  int filled_ = 0;
  int at_ = 0;
};

// Decodes 8- or 4-bit run-length codes into one palette index per pixel, bottom row first.
// Pixels the codes skip (moves, early row ends) keep index 0. False when the data ends
// before the end-of-picture code or the last row.
bool expandRunLengths(ByteReader& input, const BitmapLayout& layout, std::vector<uint8_t>& indices) {
  const bool fourBits = layout.compression == COMPRESSION_RLE4;
  const int width = layout.width, height = layout.height;
  int x = 0, y = 0;
  // Indices past the end of a row are dropped.
  auto put = [&](uint8_t index) {
    if (x < width) indices[static_cast<std::size_t>(y) * width + x++] = index;
  };
  for (;;) {
    uint8_t count = 0, value = 0;
    if (!input.next(&count) || !input.next(&value)) return false;
    if (count > 0) {
      // A run: one index, or two alternating ones for 4 bits.
      for (int i = 0; i < count; ++i) put(fourBits ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of the row
      x = 0;
      if (++y >= height) return true;
    } else if (value == 1) {  // end of the picture
      return true;
    } else if (value == 2) {  // move right and up
      uint8_t right = 0, up = 0;
      if (!input.next(&right) || !input.next(&up)) return false;
      x = std::min(x + right, width);
      if (up >= height - y) return true;
      y += up;
    } else {
      // Literal indices, padded to an even number of bytes.
      const int bytes = fourBits ? (value + 1) / 2 : value;
      uint8_t byte = 0;
      for (int i = 0; i < bytes; ++i) {
        if (!input.next(&byte)) return false;
        if (fourBits) {
          put(byte >> 4);
          if (2 * i + 1 < value) put(byte & 15);
        } else {
          put(byte);
        }
      }
      if ((bytes & 1) && !input.next(&byte)) return false;
    }
  }
}

bool decodeRunLengths(DataStream& stream, const BitmapLayout& layout, ImageBuffer& image, int key) {
  const int64_t pixels = static_cast<int64_t>(layout.width) * layout.height;
  const int64_t dataBytes = static_cast<int64_t>(stream.streamSize()) - layout.pixelOffset;
  if (dataBytes < 2) return false;
  if (pixels > RUN_LENGTH_FREE_PIXELS && pixels > dataBytes * RUN_LENGTH_PIXELS_PER_BYTE) return false;
  if (!stream.seekTo(static_cast<int32_t>(layout.pixelOffset), false)) return false;
  std::vector<uint8_t> indices(static_cast<std::size_t>(pixels), 0);
  ByteReader input(stream);
  if (!expandRunLengths(input, layout, indices)) return false;
  if (!image.resize(layout.width, layout.height)) return false;
  image.authoredAlpha = 0;
  for (int y = 0; y < layout.height; ++y) {
    const uint8_t* row = indices.data() + static_cast<std::size_t>(y) * layout.width;
    uint8_t* out = image.pixel(0, layout.height - 1 - y);
    for (int x = 0; x < layout.width; ++x, out += 4) {
      if (!setFromPalette(layout, row[x], out)) return false;
      finishPixel(out, key);
    }
  }
  return true;
}

}  // namespace

bool decodeBitmap(const char* name, int key, ImageBuffer& image) {
  DataStream stream;
  if (!stream.openRead(name)) return false;
  BitmapLayout layout;
  if (!readHeaders(stream, layout)) return false;
  if (layout.compression == COMPRESSION_RLE8 || layout.compression == COMPRESSION_RLE4) {
    return decodeRunLengths(stream, layout, image, key);
  }
  const int64_t rowSize = (static_cast<int64_t>(layout.width) * layout.bits + 31) / 32 * 4;
  // The rows must all be in the file before anything is allocated for them.
  const int64_t fileSize = stream.streamSize();
  if (rowSize > fileSize ||
      static_cast<int64_t>(layout.pixelOffset) + rowSize * layout.height > fileSize) {
    return false;
  }
  if (!stream.seekTo(static_cast<int32_t>(layout.pixelOffset), false)) return false;
  if (!image.resize(layout.width, layout.height)) return false;
  image.authoredAlpha = 0;
  std::vector<uint8_t> row(static_cast<std::size_t>(rowSize));
  for (int i = 0; i < layout.height; ++i) {
    if (!detail::readExactly(stream, row.data(), rowSize)) return false;
    int target = layout.topDown ? i : layout.height - 1 - i;
    if (!convertRow(layout, row.data(), image.pixel(0, target), key)) return false;
  }
  return true;
}

}  // namespace vantrel
