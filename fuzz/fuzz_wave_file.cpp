// libFuzzer target: the WAV chunk walk over a memory name holding the input.
#include <cstddef>
#include <cstdint>

#include "files/data_stream.h"
#include "sound/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel;
  if (size > 0x7fffffff) return 0;
  StringValue name = memoryName(data, static_cast<uint32_t>(size));
  DataStream stream;
  WaveFile wave;
  if (stream.openRead(name.text()) && readWaveFile(stream, &wave)) {
    // Whole blocks only, and never more than the input held.
    if (wave.samples.size() % static_cast<std::size_t>(wave.blockAlign) != 0 || wave.samples.size() > size) {
      __builtin_trap();
    }
  }
  forgetMemoryName(data);
  return 0;
}
