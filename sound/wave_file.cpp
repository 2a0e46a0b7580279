// The RIFF chunk walk: skips every chunk (and its pad byte) up to "fmt ", reads the format,
// skips on to "data" and reads the samples, checking each size against what the stream holds.
#include "sound/wave_file.h"

#include <cstring>

namespace vantrel {

namespace {

uint32_t littleEndian32(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t littleEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

int64_t remainingBytes(const DataStream& stream) {
  return static_cast<int64_t>(stream.size) - stream.position;
}

// Reads exactly n bytes that the stream is known to hold.
bool readExactly(DataStream& stream, void* destination, int64_t n) {
  if (n < 0 || remainingBytes(stream) < n) return false;
  return stream.readBytes(destination, static_cast<int32_t>(n));
}

// Walks the chunks until one with the id; its size is returned and the stream stands on its
// first byte. Chunks are padded to an even size; a missing pad byte after the last chunk is
// tolerated.
bool findChunk(DataStream& stream, const char* id, uint32_t* size) {
  for (;;) {
    uint8_t header[8];
    if (!readExactly(stream, header, 8)) return false;
    uint32_t chunkSize = littleEndian32(header + 4);
    if (std::memcmp(header, id, 4) == 0) {
      *size = chunkSize;
      return true;
    }
    int64_t skip = static_cast<int64_t>(chunkSize) + (chunkSize & 1);
    if (skip > remainingBytes(stream)) return false;
    if (!stream.seekTo(static_cast<int32_t>(stream.position + skip), false)) return false;
  }
}

}  // namespace

bool readWaveFile(DataStream& stream, WaveFile* wave) {
  uint8_t riff[12];
  if (!readExactly(stream, riff, 12)) return false;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

  uint32_t formatSize = 0;
  if (!findChunk(stream, "fmt ", &formatSize) || formatSize < 16) return false;
  uint8_t format[16];
  if (!readExactly(stream, format, 16)) return false;
  int64_t formatRest = static_cast<int64_t>(formatSize) - 16 + (formatSize & 1);
  if (formatRest > remainingBytes(stream)) return false;
  if (formatRest > 0 && !stream.seekTo(static_cast<int32_t>(stream.position + formatRest), false)) return false;

  wave->formatTag = littleEndian16(format);
  wave->channels = littleEndian16(format + 2);
  uint32_t rate = littleEndian32(format + 4);
  wave->blockAlign = littleEndian16(format + 12);
  wave->bitsPerSample = littleEndian16(format + 14);
  // More than two channels cannot be described by a one- or two-channel buffer: refused.
  if (wave->channels < 1 || wave->channels > 2) return false;
  if (wave->bitsPerSample != 8 && wave->bitsPerSample != 16) return false;
  if (rate < static_cast<uint32_t>(WAVE_MIN_RATE) || rate > static_cast<uint32_t>(WAVE_MAX_RATE)) return false;
  wave->sampleRate = static_cast<int>(rate);
  if (wave->blockAlign != wave->channels * wave->bitsPerSample / 8) return false;

  uint32_t dataSize = 0;
  if (!findChunk(stream, "data", &dataSize)) return false;
  if (dataSize > WAVE_DATA_LIMIT || static_cast<int64_t>(dataSize) > remainingBytes(stream)) return false;
  uint32_t wholeBlocks = dataSize - dataSize % static_cast<uint32_t>(wave->blockAlign);
  wave->samples.resize(wholeBlocks);
  return wholeBlocks == 0 || readExactly(stream, wave->samples.data(), wholeBlocks);
}

}  // namespace vantrel
