// The JPEG decoder: libjpeg over a C file opened by its plain path (memory names cannot be
// read here), one scanline at a time, turned into RGBA (grey, RGB, or CMYK printed to RGB). The size a header claims is checked
// before anything is allocated for it, and a file that ends early fails.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "gfx2d/image_decoders.h"
#include "platform/files.h"

namespace vantrel {

namespace {

struct JpegErrors {
  jpeg_error_mgr standard;
  jmp_buf jump;
};

// libjpeg's own error exit ends the process; this one returns to readImage instead.
void leaveDecode(j_common_ptr info) { longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// libjpeg only warns when the data runs out (and goes on with grey), or when a scan meets a
// marker before its data ends; both mean the picture is incomplete, so both fail the decode.
// Other warnings are dropped, as libjpeg's own handler would do by default.
void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) leaveDecode(info);
}

// Huffman-coded data spends at least one bit on every 8 x 8 block of its fullest component,
// so a file cannot describe more than 512 pixels per byte it still holds.
constexpr uint64_t MAX_PIXELS_PER_BYTE = 512;
// Arithmetic coding has no such floor: a few bytes can describe hundreds of millions of flat
// pixels. Its pictures may claim this many pixels (64 MiB of RGBA) whatever their file size,
// and beyond it no more than the Huffman floor would allow.
constexpr uint64_t ARITHMETIC_PIXELS_WITHOUT_FLOOR = 4096 * 4096;
// The same limit as every image buffer: width x height x 4 bytes fit a signed 32-bit size.
constexpr uint64_t MAX_IMAGE_BYTES = INT32_MAX;

bool claimedSizeFits(const jpeg_decompress_struct& info, int64_t fileSize) {
  const uint64_t pixels = uint64_t(info.image_width) * info.image_height;
  if (pixels == 0 || pixels * 4 > MAX_IMAGE_BYTES) return false;
  if (pixels <= uint64_t(fileSize) * MAX_PIXELS_PER_BYTE) return true;
  return info.arith_code && pixels <= ARITHMETIC_PIXELS_WITHOUT_FLOOR;
}

// The four channels libjpeg delivers are always inks: cyan, magenta, yellow and black (a YCCK
// file comes out as CMYK too). The picture is the colour they print, opaque. Files with the
// Adobe marker store the inks inverted (255 = no ink), as Photoshop writes them.
void cmykToRgb(const uint8_t* inks, bool inverted, uint8_t* out) {
  auto paper = [&](int i) { return inverted ? inks[i] : 255 - inks[i]; };
  const int black = paper(3);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((paper(c) * black + 127) / 255);
  out[3] = 255;
}

struct JpegOutcome {
  enum Kind { Decoded, Failed, UnsupportedChannels } kind = Failed;
  int channels = 0;
};

// Everything libjpeg may leave by longjmp happens in this frame, which holds no object with
// a destructor; the scanline buffer is kept in *row so the caller frees it either way.
JpegOutcome readImage(jpeg_decompress_struct* info, JpegErrors* errors, std::FILE* file,
                      int64_t fileSize, ImageBuffer& image, uint8_t** row) {
  JpegOutcome outcome;
  info->err = jpeg_std_error(&errors->standard);
  errors->standard.error_exit = leaveDecode;
  errors->standard.emit_message = onMessage;
  if (setjmp(errors->jump)) return JpegOutcome{};
  jpeg_create_decompress(info);
  jpeg_stdio_src(info, file);
  jpeg_read_header(info, TRUE);
  if (!claimedSizeFits(*info, fileSize)) return outcome;
  // libjpeg's own buffers (a progressive file keeps every coefficient) are held to a few
  // times the picture; what would need more fails instead of taking the machine's memory.
  info->mem->max_memory_to_use = static_cast<long>(uint64_t(info->image_width) * info->image_height * 8 + (16 << 20));
  jpeg_start_decompress(info);
  const int channels = info->output_components;
  if (channels != 1 && channels != 3 && channels != 4) {
    outcome.kind = JpegOutcome::UnsupportedChannels;
    outcome.channels = channels;
    return outcome;
  }
  if (info->output_width > INT32_MAX || info->output_height > INT32_MAX) return outcome;
  if (!image.resize(static_cast<int>(info->output_width), static_cast<int>(info->output_height))) {
    return outcome;
  }
  const bool inverted = info->saw_Adobe_marker;
  *row = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(image.width) * channels));
  if (!*row) return outcome;
  for (int y = 0; y < image.height; ++y) {
    JSAMPROW rows[1] = {*row};
    if (jpeg_read_scanlines(info, rows, 1) != 1) return outcome;
    uint8_t* out = image.pixel(0, y);
    for (int x = 0; x < image.width; ++x, out += 4) {
      const uint8_t* in = *row + x * channels;
      if (channels == 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      } else if (channels == 4) {
        cmykToRgb(in, inverted, out);
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      }
    }
  }
  image.authoredAlpha = 0;
  outcome.kind = JpegOutcome::Decoded;
  return outcome;
}

}  // namespace

bool decodeJpeg(const char* name, ImageBuffer& image) {
  // Regular files only: a folder fails, and a FIFO would wait for a writer.
  if (!name || !*name || !platform::isRegularFile(name)) return false;
  std::FILE* file = std::fopen(platform::toNativePath(name).c_str(), "rb");
  if (!file) return false;
  int64_t fileSize = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
  if (fileSize < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  uint8_t* row = nullptr;
  JpegOutcome outcome = readImage(&info, &errors, file, fileSize, image, &row);
  jpeg_destroy_decompress(&info);
  std::free(row);
  std::fclose(file);
  if (outcome.kind == JpegOutcome::UnsupportedChannels) {
    appendToLog(("JPEG: Channels: " + std::to_string(outcome.channels) + " not supported!\n").c_str());
  }
  return outcome.kind == JpegOutcome::Decoded;
}

}  // namespace vantrel
