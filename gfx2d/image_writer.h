// Writing pictures to image files: PNG (libpng, 8-bit RGBA), JPEG (libjpeg, quality 80) or a
// 24-bit Windows bitmap, chosen by the end of the name.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx2d/image_buffer.h"

namespace vantrel {

enum class ImageFileFormat { Bitmap, Png, Jpeg };

// PNG when the name has at least 5 characters and ends in '.' and p, n, g in any case; else
// JPEG when it ends in j, p, g in any case (no dot needed); else a bitmap.
ImageFileFormat imageFileFormatFor(const char* name);

// The file's bytes in each format; false when the encoder fails or the picture is empty or
// too large for the format.
bool encodeBitmap(const ImageBuffer& image, std::vector<uint8_t>& bytes);
bool encodePng(const ImageBuffer& image, std::vector<uint8_t>& bytes);
bool encodeJpeg(const ImageBuffer& image, std::vector<uint8_t>& bytes);

// Writes image to the file name in the format its name gives. The file is written beside the
// target under a temporary name and renamed over it only when complete, so a failed write
// leaves an existing file as it was and no partial file under the name. Memory names fail.
bool writeImageFile(const char* name, const ImageBuffer& image);

}  // namespace vantrel
