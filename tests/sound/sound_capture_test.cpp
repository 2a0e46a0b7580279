// What reaches the output: SDL's disk audio driver writes the mix to a file, and a square
// wave of known level played at several volumes and pans, from 8- and 16-bit, mono and
// stereo files, must come out at the expected level on each side.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sound/sound_effects.h"
#include "tests/sound/sound_test_support.h"
#include "tests/sound/wave_builder.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

struct Peaks {
  int left = 0, right = 0;
};

// The highest absolute sample of each side in a capture of 16-bit stereo frames.
Peaks peaksOf(const std::string& capture) {
  Peaks peaks;
  for (std::size_t at = 0; at + 4 <= capture.size(); at += 4) {
    auto sample = [&](std::size_t offset) {
      return std::abs(static_cast<int16_t>(static_cast<uint8_t>(capture[offset]) |
                                           static_cast<uint8_t>(capture[offset + 1]) << 8));
    };
    peaks.left = std::max(peaks.left, sample(at));
    peaks.right = std::max(peaks.right, sample(at + 2));
  }
  return peaks;
}

TEST(SoundCapture, LevelsFollowVolumeAndPanOnEachSide) {
  constexpr int PEAK = 16000;
  // 1 % of full scale: the step of the mixer's 128 volume levels and 255 pan levels.
  constexpr int TOLERANCE = 330;
  const struct {
    const char* what;
    int channels, bits;
    bool leftSounds, rightSounds;
    double pan, volume;
    int expectedLeft, expectedRight;
  } cases[] = {
      {"16-bit mono, volume 1, centre", 1, 16, true, true, 0, 1, PEAK, PEAK},
      {"16-bit mono, volume 0.5 (-602)", 1, 16, true, true, 0, 0.5, PEAK / 2, PEAK / 2},
      {"16-bit mono, volume 0", 1, 16, true, true, 0, 0, 0, 0},
      {"16-bit mono, pan -1", 1, 16, true, true, -1, 1, PEAK, 0},
      {"16-bit mono, pan 1", 1, 16, true, true, 1, 1, 0, PEAK},
      {"16-bit mono, pan 0.3 (left -3000)", 1, 16, true, true, 0.3, 1, 506, PEAK},  // 16000 x 10^(-3000 / 2000)
      {"8-bit mono, volume 1", 1, 8, true, true, 0, 1, PEAK, PEAK},
      {"16-bit stereo, left only", 2, 16, true, false, 0, 1, PEAK, 0},
      {"8-bit stereo, right only, volume 0.5", 2, 8, false, true, 0, 0.5, 0, PEAK / 2},
  };
  test::TemporaryFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string capturePath = folder.file("capture.raw");
    setenv("SDL_DISKAUDIOFILE", capturePath.c_str(), 1);
    {
      test::SoundSession session("disk");
      REQUIRE_SOUND_DEVICE(session);
      // 0.1 s at the output rate: no resampling between the file and the capture.
      std::string samples = test::squareWave(2205, c.channels, c.bits, PEAK, c.leftSounds, c.rightSounds);
      std::string path = folder.file("tone.wav");
      test::writeWholeFile(path, test::waveFile(c.channels, 22050, c.bits, samples));
      loadSound(path.c_str(), 1, 1);
      int channel = playSound(1, c.pan, c.volume);
      ASSERT_EQ(channel, 256);
      // Every block of the mix before the last one is in the file once the voice ended.
      ASSERT_TRUE(test::waitUntilSilent(channel));
    }
    Peaks peaks = peaksOf(test::readWholeFile(capturePath));
    EXPECT_NEAR(peaks.left, c.expectedLeft, TOLERANCE);
    EXPECT_NEAR(peaks.right, c.expectedRight, TOLERANCE);
  }
  unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
}  // namespace vantrel
