// libFuzzer target: the JPEG decoder (libjpeg over a C file) on the input written to a file of
// its own, then the fill of transparent pixels that a sprite load runs on the result.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "gfx2d/image_decoders.h"

namespace {

namespace fs = std::filesystem;

// One file per process, removed at exit: the decoder reads plain files only.
struct FuzzFile {
  std::string path;
  FuzzFile() {
    std::random_device seed;
    path = (fs::temp_directory_path() / ("vantrel-fuzz-jpeg-" + std::to_string(seed()) + ".jpg")).string();
  }
  ~FuzzFile() { std::remove(path.c_str()); }
};

const std::string& fuzzFile() {
  static FuzzFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  const std::string& path = fuzzFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return 0;
  ImageBuffer image;
  if (decodeJpeg(path.c_str(), image)) {
    // Success always comes with a picture.
    if (image.width < 1 || image.height < 1) __builtin_trap();
    fillTransparentPixels(image);
  }
  return 0;
}
