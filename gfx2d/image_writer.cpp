// The image-file writer: PNG through libpng and JPEG through libjpeg, both into memory, and the
// 24-bit bitmap by hand; the bytes reach the disk through a write-then-rename replacement.
#include "gfx2d/image_writer.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "files/file_replacement.h"

namespace vantrel {

namespace {

// A bitmap or PNG of more than this many bytes of pixels is not written (the bitmap's size
// fields are 32 bits).
constexpr int64_t MAX_PIXEL_BYTES = INT32_MAX - 1024;

// Only pixels that exist and both sides positive pass; width x height x 4 is taken in 64 bits, so
// 50000 x 50000 (10^10 bytes) is refused instead of wrapping.
bool validImage(const ImageBuffer& image) {
  return image.pixels && image.width > 0 && image.height > 0 &&
         static_cast<int64_t>(image.width) * image.height * 4 <= MAX_PIXEL_BYTES;
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last three characters of name are lowered and compared with letters, which must be given in
// lower case; names shorter than three never match.
bool endsWithLetters(const char* name, std::size_t length, const char* letters) {
  if (length < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (lowerCase(name[length - 3 + i]) != letters[i]) return false;
  }
  return true;
}

// Little-endian, low byte first; only the low 16 bits of value are kept, so put32 writes
// 0x12345678 as 78 56 34 12.
void put16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& bytes, uint32_t value) {
  put16(bytes, value & 0xffff);
  put16(bytes, value >> 16);
}

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, and each piece
// libpng produces is appended to it.
void appendPngBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}
void flushNothing(png_structp) {}
// libpng's error handler must not return, so this jumps back to the setjmp in writePng, which then
// returns false.
void raisePngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

// Kept apart from encodePng so that no C++ object lives in the frame that setjmp marks.
bool writePng(png_structp png, png_infop info, const ImageBuffer& image, png_bytep* rows,
              std::vector<uint8_t>* bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, bytes, appendPngBytes, flushNothing);
  // 8 bits per channel RGBA, the same four bytes per pixel as the ImageBuffer rows handed in as
  // rows.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// manager must stay the first member: raiseJpegError casts the err pointer that libjpeg passes
// back into the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void raiseJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void ignoreJpegMessage(j_common_ptr) {}

bool writeJpeg(jpeg_compress_struct* info, const ImageBuffer& image, JSAMPLE* row, unsigned char** output,
               unsigned long* outputSize) {
  // The jump target is set before jpeg_create_compress, so an error during creation also lands
  // here.
  if (setjmp(reinterpret_cast<JpegErrors*>(info->err)->jump)) return false;
  jpeg_create_compress(info);
  jpeg_mem_dest(info, output, outputSize);
  info->image_width = static_cast<JDIMENSION>(image.width);
  info->image_height = static_cast<JDIMENSION>(image.height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, 80, TRUE);
  jpeg_start_compress(info, TRUE);
  // Each row is repacked from RGBA into row (width x 3 bytes), dropping alpha, and handed over one
  // scanline at a time.
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* source = image.pixel(0, y);
    for (int x = 0; x < image.width; ++x) {
      row[x * 3] = source[x * 4];
      row[x * 3 + 1] = source[x * 4 + 1];
      row[x * 3 + 2] = source[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(info, rows, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

ImageFileFormat imageFileFormatFor(const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  // "a.png" (5 characters) is PNG; "png" and "xpng" are not, and go on to the JPEG test and then
  // the bitmap.
  if (length >= 5 && name[length - 4] == '.' && endsWithLetters(name, length, "png")) return ImageFileFormat::Png;
  if (endsWithLetters(name, length, "jpg")) return ImageFileFormat::Jpeg;
  return ImageFileFormat::Bitmap;
}

bool encodeBitmap(const ImageBuffer& image, std::vector<uint8_t>& bytes) {
  if (!validImage(image)) return false;
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, rounded up to 16.
  const int64_t rowSize = (3 * static_cast<int64_t>(image.width) + 3) / 4 * 4;
  // 54 bytes of headers (14 file, 40 info) precede the pixels; a 5 x 2 picture gives 54 + 16 x 2 =
  // 86.
  const int64_t fileSize = 54 + rowSize * image.height;
  if (fileSize > MAX_PIXEL_BYTES) return false;
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(fileSize));
  bytes.push_back('B');
  bytes.push_back('M');
  put32(bytes, static_cast<uint32_t>(fileSize));
  put16(bytes, 0);
  put16(bytes, 0);
  put32(bytes, 54);
  // The info header: its size 40, width, a positive height meaning rows are stored bottom-up, one
  // plane, 24 bits and no compression.
  put32(bytes, 40);
  put32(bytes, static_cast<uint32_t>(image.width));
  put32(bytes, static_cast<uint32_t>(image.height));
  put16(bytes, 1);
  put16(bytes, 24);
  put32(bytes, 0);
  put32(bytes, 0);
  put32(bytes, 10000);
  put32(bytes, 10000);
  put32(bytes, 0);
  put32(bytes, 0);
  // Bottom row first, as the positive height in the header requires.
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* p = image.pixel(0, y);
    for (int x = 0; x < image.width; ++x, p += 4) {
      // A pixel that is not opaque is written in the default sprite key, so that loading the
      // file back with that key makes it transparent again.
      const bool opaque = p[3] == 255;
      bytes.push_back(opaque ? p[2] : 128);
      bytes.push_back(opaque ? p[1] : 0);
      // A bitmap stores blue, green, red, so the RGBA source bytes are written in reverse order.
      bytes.push_back(opaque ? p[0] : 255);
    }
    for (int64_t pad = 3 * static_cast<int64_t>(image.width); pad < rowSize; ++pad) bytes.push_back(0);
  }
  return true;
}

bool encodePng(const ImageBuffer& image, std::vector<uint8_t>& bytes) {
  if (!validImage(image)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, raisePngError, ignorePngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // rows point straight into the picture, so libpng reads the pixels in place with no copy.
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) rows[y] = const_cast<png_bytep>(image.pixel(0, y));
  bytes.clear();
  const bool written = writePng(png, info, image, rows.data(), &bytes);
  // Both structs are destroyed whether writePng finished or jumped out.
  png_destroy_write_struct(&png, &info);
  return written;
}

bool encodeJpeg(const ImageBuffer& image, std::vector<uint8_t>& bytes) {
  // libjpeg's own dimension limit is checked before any compressor state exists.
  if (!validImage(image) || image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) return false;
  jpeg_compress_struct info{};
  // The error manager lives in this frame, outside writeJpeg's setjmp frame, and stays valid
  // through the jump.
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = raiseJpegError;
  errors.manager.output_message = ignoreJpegMessage;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 3);
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const bool written = writeJpeg(&info, image, row.data(), &output, &outputSize);
  jpeg_destroy_compress(&info);
  // output was allocated by jpeg_mem_dest; it is copied into bytes only on success and freed in
  // every case.
  if (written && output) bytes.assign(output, output + outputSize);
  std::free(output);
  return written && output;
}

bool writeImageFile(const char* name, const ImageBuffer& image) {
  std::vector<uint8_t> bytes;
  bool encoded = false;
  switch (imageFileFormatFor(name)) {
    case ImageFileFormat::Png: encoded = encodePng(image, bytes); break;
    case ImageFileFormat::Jpeg: encoded = encodeJpeg(image, bytes); break;
    case ImageFileFormat::Bitmap: encoded = encodeBitmap(image, bytes); break;
  }
  if (!encoded) return false;
  FileReplacement file;
  if (!file.begin(name)) return false;
  // The bytes go to the file in pieces of at most 1 MiB, so each size fits the int32_t that write
  // takes.
  constexpr std::size_t CHUNK = 1 << 20;
  for (std::size_t at = 0; at < bytes.size(); at += CHUNK) {
    file.write(bytes.data() + at, static_cast<int32_t>(std::min(CHUNK, bytes.size() - at)));
  }
  return file.commit();
}

}  // namespace vantrel
