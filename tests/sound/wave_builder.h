// WAV files built in memory for the sound tests: a RIFF header, any chunks in any order, and
// tones of known level.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::test {

inline void appendLittleEndian(std::string& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One chunk: id, size (the body's length unless given), body, and the pad byte after an odd
// body unless told otherwise.
inline std::string chunk(const std::string& id, const std::string& body, int64_t declaredSize = -1,
                         bool pad = true) {
  std::string bytes = id;
  appendLittleEndian(bytes, static_cast<uint32_t>(declaredSize >= 0 ? declaredSize : body.size()), 4);
  bytes += body;
  if (pad && body.size() % 2) bytes.push_back('\0');
  return bytes;
}

inline std::string formatBody(int channels, int rate, int bits, int blockAlign = -1, int formatTag = 1) {
  std::string body;
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  appendLittleEndian(body, static_cast<uint32_t>(formatTag), 2);
  appendLittleEndian(body, static_cast<uint32_t>(channels), 2);
  appendLittleEndian(body, static_cast<uint32_t>(rate), 4);
  appendLittleEndian(body, static_cast<uint32_t>(rate * blockAlign), 4);
  appendLittleEndian(body, static_cast<uint32_t>(blockAlign), 2);
  appendLittleEndian(body, static_cast<uint32_t>(bits), 2);
  return body;
}

inline std::string riff(const std::string& chunks) {
  std::string bytes = "RIFF";
  appendLittleEndian(bytes, static_cast<uint32_t>(chunks.size() + 4), 4);
  return bytes + "WAVE" + chunks;
}

// A square wave of the given peak (16-bit scale) on the chosen channels: frames of 16- or
// 8-bit samples, channel 0 left, 1 right; a silent channel holds the zero level.
inline std::string squareWave(int frames, int channels, int bits, int peak, bool left = true, bool right = true) {
  std::string samples;
  for (int frame = 0; frame < frames; ++frame) {
    int level = (frame / 25) % 2 ? -peak : peak;  // 441 Hz at 22050 samples per second
    for (int channel = 0; channel < channels; ++channel) {
      bool sounding = channels == 1 || (channel == 0 ? left : right);
      int value = sounding ? level : 0;
      if (bits == 16) {
        appendLittleEndian(samples, static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
      } else {
        samples.push_back(static_cast<char>(128 + value / 256));
      }
    }
  }
  return samples;
}

inline std::string waveFile(int channels, int rate, int bits, const std::string& samples) {
  return riff(chunk("fmt ", formatBody(channels, rate, bits)) + chunk("data", samples));
}

}  // namespace vantrel::test
