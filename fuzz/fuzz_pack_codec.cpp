// Fuzz target: arbitrary bytes as a stored archive entry through decodeEntry, which must give
// no more than the declared length and report what it holds; then the same bytes as a file's
// contents through encodeEntry, whose entry must decode to them exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transforms/pack_codec.h"

using vantrel::PackCodec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 255 output bytes per stream byte: 64 KiB of input keeps the buffer below 16 MiB.
  if (size > (1u << 16)) return 0;
  PackCodec codec;
  const int32_t decoded = codec.decodeEntry(data, static_cast<int32_t>(size));
  if (decoded != codec.outputLength || decoded < 0) std::abort();
  if (decoded > 0) {
    const int32_t declared = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                  static_cast<uint32_t>(data[3]) << 24);
    if (decoded > declared || !codec.output) std::abort();
  }
  codec.resetCodec();

  std::vector<uint8_t> stored;
  if (!PackCodec::encodeEntry(data, size, stored)) std::abort();
  if (codec.decodeEntry(stored.data(), static_cast<int32_t>(stored.size())) != static_cast<int32_t>(size))
    std::abort();
  if (size && std::memcmp(codec.output.get(), data, size) != 0) std::abort();
  return 0;
}
