// The WAV reader: the RIFF chunk walk to "fmt " and "data" through a DataStream, so disk
// files, memory names and archive entries read alike.
#pragma once

#include <cstdint>
#include <vector>

#include "files/data_stream.h"

namespace vantrel {

// The most sample bytes a sound may hold.
constexpr uint32_t WAVE_DATA_LIMIT = 64u << 20;
// The sample rates a sound buffer takes.
constexpr int WAVE_MIN_RATE = 100;
constexpr int WAVE_MAX_RATE = 200000;

struct WaveFile {
  int formatTag = 0;  // read but not interpreted: the samples are taken as PCM
  int channels = 0;
  int sampleRate = 0;
  int blockAlign = 0;
  int bitsPerSample = 0;
  std::vector<uint8_t> samples;  // whole blocks only
};

// Reads the RIFF/WAVE file from the stream's current position. False for anything that is not
// a readable 8- or 16-bit PCM file of one or two channels: a missing or truncated chunk, a
// chunk that runs past the end of the stream, a zero rate, a block alignment that does not
// match channels and bits, or more sample bytes than WAVE_DATA_LIMIT. Nothing is read outside
// the stream.
bool readWaveFile(DataStream& stream, WaveFile* wave);

}  // namespace vantrel
