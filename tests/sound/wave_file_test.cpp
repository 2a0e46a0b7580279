// The WAV chunk walk: list, fact and odd-sized chunks on the way, 8- and 16-bit, mono and
// stereo, disk files and memory names alike, and every malformed file refused without a read
// outside it.
#include "sound/wave_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/sound/wave_builder.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

using test::appendLittleEndian;
using test::chunk;
using test::formatBody;
using test::riff;

// Reads the bytes through a memory name, as a loader does with an archive entry. The bytes
// are copied into a block of exactly their size, so a read past the end is caught by ASan.
bool readFromMemory(const std::string& bytes, WaveFile* wave) {
  std::vector<uint8_t> block(bytes.begin(), bytes.end());
  StringValue name = memoryName(block.data(), static_cast<uint32_t>(block.size()));
  DataStream stream;
  return stream.openRead(name.text()) && readWaveFile(stream, wave);
}

TEST(WaveFile, WalksPastListFactAndOddSizedChunks) {
  std::string samples = test::squareWave(40, 1, 16, 12000);
  std::string oddChunk = chunk("junk", "abc");  // 3 bytes and a pad byte
  std::string bytes = riff(chunk("LIST", "INFOISFT\x05\0\0\0tool\0", -1) + chunk("fmt ", formatBody(1, 22050, 16)) +
                           oddChunk + chunk("fact", std::string("\x28\0\0\0", 4)) + chunk("data", samples));
  WaveFile wave;
  ASSERT_TRUE(readFromMemory(bytes, &wave));
  EXPECT_EQ(wave.channels, 1);
  EXPECT_EQ(wave.sampleRate, 22050);
  EXPECT_EQ(wave.bitsPerSample, 16);
  EXPECT_EQ(wave.blockAlign, 2);
  EXPECT_EQ(std::string(wave.samples.begin(), wave.samples.end()), samples)
      << "the samples are read from the data chunk, after the pad byte of the odd chunk";
}

TEST(WaveFile, ReadsEightAndSixteenBitMonoAndStereoFromDiskAndMemory) {
  struct Case {
    int channels, rate, bits;
  };
  test::TemporaryFolder folder;
  for (const Case& c : {Case{1, 11025, 8}, Case{2, 22050, 8}, Case{1, 44100, 16}, Case{2, 8000, 16}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    std::string samples = test::squareWave(30, c.channels, c.bits, 9000);
    // A format chunk of 18 bytes (with the extension size) is read for its first 16.
    std::string bytes = riff(chunk("fmt ", formatBody(c.channels, c.rate, c.bits) + std::string(2, '\0')) +
                             chunk("data", samples));
    WaveFile fromMemory;
    ASSERT_TRUE(readFromMemory(bytes, &fromMemory));
    EXPECT_EQ(std::string(fromMemory.samples.begin(), fromMemory.samples.end()), samples);
    std::string path = folder.file("sound.wav");
    test::writeWholeFile(path, bytes);
    DataStream stream;
    WaveFile fromDisk;
    ASSERT_TRUE(stream.openRead(path.c_str()) && readWaveFile(stream, &fromDisk));
    EXPECT_EQ(fromDisk.samples, fromMemory.samples);
    EXPECT_EQ(fromDisk.sampleRate, c.rate);
    EXPECT_EQ(fromDisk.channels, c.channels);
  }
}

TEST(WaveFile, KeepsWholeBlocksOfAnOddDataChunk) {
  std::string samples = test::squareWave(10, 2, 16, 5000) + "xyz";
  WaveFile wave;
  ASSERT_TRUE(readFromMemory(riff(chunk("fmt ", formatBody(2, 22050, 16)) + chunk("data", samples, -1, false)), &wave));
  EXPECT_EQ(wave.samples.size(), 40u) << "the three bytes of an unfinished block are left out";
}

TEST(WaveFile, RefusesMalformedFiles) {
  const std::string format = chunk("fmt ", formatBody(1, 22050, 16));
  const std::string data = chunk("data", test::squareWave(8, 1, 16, 1000));
  std::string notRiff = riff(format + data);
  notRiff[0] = 'X';
  std::string notWave = riff(format + data);
  notWave[8] = 'X';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"shorter than the RIFF header", "RIFF\x10\0\0\0WAV"},
      {"not RIFF", notRiff},
      {"not WAVE", notWave},
      {"no format chunk", riff(data)},
      {"no data chunk", riff(format)},
      {"data before the format", riff(data + format)},
      {"truncated chunk header", riff(format + "dat")},
      {"format chunk shorter than 16 bytes", riff(chunk("fmt ", formatBody(1, 22050, 16).substr(0, 14)) + data)},
      {"chunk size past the end", riff(chunk("LIST", "abcd", 4000) + format + data)},
      {"4 GB chunk size", riff(chunk("LIST", "abcd", 0xffffffffLL) + format + data)},
      {"format chunk size past the end", riff(chunk("fmt ", formatBody(1, 22050, 16), 0xfffffff0LL))},
      {"data larger than the file", riff(format + chunk("data", "abcd", 4000))},
      {"4 GB data chunk", riff(format + chunk("data", "abcd", 0xffffffffLL))},
      {"zero channels", riff(chunk("fmt ", formatBody(0, 22050, 16, 2)) + data)},
      {"three channels", riff(chunk("fmt ", formatBody(3, 22050, 16)) + data)},
      {"zero sample rate", riff(chunk("fmt ", formatBody(1, 0, 16)) + data)},
      {"sample rate beyond 200000", riff(chunk("fmt ", formatBody(1, 400000, 16)) + data)},
      {"odd block alignment", riff(chunk("fmt ", formatBody(1, 22050, 16, 3)) + data)},
      {"block alignment of another layout", riff(chunk("fmt ", formatBody(2, 22050, 16, 2)) + data)},
      {"24-bit samples", riff(chunk("fmt ", formatBody(1, 22050, 24)) + data)},
      {"4-bit compressed samples", riff(chunk("fmt ", formatBody(1, 22050, 4, 1, 0x11)) + data)},
  };
  for (const auto& c : cases) {
    WaveFile wave;
    EXPECT_FALSE(readFromMemory(c.bytes, &wave)) << c.what;
  }
}

TEST(WaveFile, RefusesDataBeyondTheLimitBeforeReadingIt) {
  // The declared size is checked before anything is allocated; the file need not hold it.
  std::string bytes = riff(chunk("fmt ", formatBody(2, 22050, 16)));
  bytes += "data";
  appendLittleEndian(bytes, WAVE_DATA_LIMIT + 4, 4);
  WaveFile wave;
  EXPECT_FALSE(readFromMemory(bytes, &wave));
  EXPECT_TRUE(wave.samples.empty());
}

}  // namespace
}  // namespace vantrel
