// The sound slot commands on SDL's dummy audio driver: loading from disk and memory names,
// the voice rotation, one-voice refusals, the channel numbers, the failure table and the
// commands without any audio device.
#include "sound/sound_effects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/data_stream.h"
#include "sound/music.h"
#include "tests/sound/sound_test_support.h"
#include "tests/sound/wave_builder.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

// One second of tone: long enough to still play while a test looks at it.
std::string longTone() { return test::waveFile(1, 22050, 16, test::squareWave(22050, 1, 16, 8000)); }

class SoundSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body on machines without an audio device.
    if (!session.deviceOpen()) GTEST_SKIP() << "no audio device on this machine";
    tonePath = folder.file("tone.wav");
    test::writeWholeFile(tonePath, longTone());
  }
  // Every voice is stopped, so that no sound carries over into the next test.
  void TearDown() override { stopAllSounds(); }
  test::SoundSession session;
  test::TemporaryFolder folder;
  std::string tonePath;
};

TEST_F(SoundSlots, VoicesTakeTurnsAndTheFourthPlayRestartsVoiceZero) {
  loadSound(tonePath.c_str(), 5, 3);
  ASSERT_EQ(errorState().errorCode, 0);
  // Channel numbers are the slot times 256 plus the voice index: slot 5, voice 0 gives 1280.
  EXPECT_EQ(playSound(5, 0, 1), 5 * 256 + 0);
  EXPECT_EQ(playSound(5, 0, 1), 5 * 256 + 1);
  EXPECT_EQ(playSound(5, 0, 1), 5 * 256 + 2);
  EXPECT_EQ(playSound(5, 0, 1), 5 * 256 + 0) << "all three play: voice 0 is stopped and started again";
  for (int voice = 0; voice < 3; ++voice) EXPECT_EQ(soundPlaying(5 * 256 + voice), 1) << voice;
  EXPECT_EQ(soundPlaying(5 * 256 + 3), 0) << "a voice beyond the slot's three";
  stopSound(5 * 256 + 1);
  EXPECT_EQ(soundPlaying(5 * 256 + 1), 0);
  EXPECT_EQ(soundPlaying(5 * 256 + 0), 1) << "stopping one voice leaves the others";
  // Voice 9 is beyond the slot's three voices, and the expectation below is that every voice of
  // slot 5 stops.
  stopSound(5 * 256 + 9);
  for (int voice = 0; voice < 3; ++voice) EXPECT_EQ(soundPlaying(5 * 256 + voice), 0) << "a voice number beyond the slot's stops them all";
}

TEST_F(SoundSlots, AOneVoiceSoundIsRefusedWhileItPlays) {
  loadSound(tonePath.c_str(), 7, 0);  // 0 voices gives one
  int channel = playSound(7, 0, 1);
  EXPECT_EQ(channel, 7 * 256);
  // While the only voice plays, another play is refused with -1.
  EXPECT_EQ(playSound(7, 0, 1), -1);
  EXPECT_EQ(soundPlaying(channel), 1);
  stopSound(channel);
  EXPECT_EQ(playSound(7, 0, 1), 7 * 256) << "after a stop the voice starts again";
  loadSound(tonePath.c_str(), 8, 9);  // 9 voices gives four
  std::vector<int> channels;
  for (int i = 0; i < 5; ++i) channels.push_back(playSound(8, 0, 1));
  // 2048 is 8 × 256. Four voices take turns, and the fifth play starts voice 0 again.
  EXPECT_EQ(channels, (std::vector<int>{2048, 2049, 2050, 2051, 2048}));
}

TEST_F(SoundSlots, SoundsLoadFromMemoryNamesAndAShortSoundEnds) {
  // 441 stereo frames of 8-bit sound at 11025 Hz last 40 ms.
  std::string bytes = test::waveFile(2, 11025, 8, test::squareWave(441, 2, 8, 8000));
  // memoryName turns the bytes in memory into a name that loadSound accepts like a file name.
  StringValue name = memoryName(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // 4095 is the highest slot; slot 4096 is refused in the failure table below.
  loadSound(name, 4095, 2);
  ASSERT_EQ(errorState().errorCode, 0);
  int channel = playSound(4095, -0.5, 0.5);
  ASSERT_EQ(channel, 4095 * 256);
  EXPECT_TRUE(test::waitUntilSilent(channel)) << "40 ms of sound end by themselves";
  EXPECT_EQ(findFreeSoundSlot(), 4094) << "4095 is taken, the scan runs downwards";
}

TEST_F(SoundSlots, FailuresGiveTheCodesOfTheTable) {
  // Slot 3 is loaded, so that the "voice beyond the slot's" query refers to an occupied slot.
  loadSound(tonePath.c_str(), 3, 1);
  struct Case {
    const char* what;
    int (*command)();
    int result;
    int code;
  };
  // Each lambda captures nothing and so converts to the function pointer in Case. A slot or
  // channel outside the table gives ERR_OUT_OF_MEMORY, while a free slot, a voice beyond the
  // slot's and any stop set no code.
  const Case cases[] = {
      {"load into slot 4096", [] { loadSound("x.wav", 4096, 1); return 0; }, 0, ERR_OUT_OF_MEMORY},
      {"load into slot -1", [] { loadSound("x.wav", -1, 1); return 0; }, 0, ERR_OUT_OF_MEMORY},
      {"play slot 4096", [] { return playSound(4096, 0, 1); }, 0, ERR_OUT_OF_MEMORY},
      {"play slot -1", [] { return playSound(-1, 0, 1); }, 0, ERR_OUT_OF_MEMORY},
      {"play a free slot", [] { return playSound(100, 0, 1); }, -1, 0},
      {"query channel -1", [] { return soundPlaying(-1); }, 0, ERR_OUT_OF_MEMORY},
      {"query slot 4096", [] { return soundPlaying(4096 * 256); }, 0, ERR_OUT_OF_MEMORY},
      {"query a voice beyond the slot's", [] { return soundPlaying(3 * 256 + 7); }, 0, 0},
      {"free slot -1", [] { freeSound(-1); return 0; }, 0, ERR_OUT_OF_MEMORY},
      {"stop channel -1", [] { stopSound(-1); return 0; }, 0, 0},
      {"stop slot 4096", [] { stopSound(4096 * 256); return 0; }, 0, 0},
  };
  // The error is cleared before each case, so each code belongs to that command alone.
  for (const Case& c : cases) {
    clearError();
    EXPECT_EQ(c.command(), c.result) << c.what;
    EXPECT_EQ(errorState().errorCode, c.code) << c.what;
  }
}

TEST_F(SoundSlots, ABadFileLeavesTheSlotFree) {
  loadSound(tonePath.c_str(), 9, 1);
  ASSERT_EQ(playSound(9, 0, 1), 9 * 256);
  std::string damaged = longTone();
  // Byte 8 starts the RIFF form type, so changing it makes the file unreadable as WAV.
  damaged[8] = 'X';
  test::writeWholeFile(folder.file("damaged.wav"), damaged);
  for (const std::string& name : {folder.file("missing.wav"), folder.file("damaged.wav"), folder.path()}) {
    clearError();
    // Slot 9 is still playing, yet after each failed load both its voice and the slot are free.
    loadSound(name.c_str(), 9, 2);
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE) << name;
    EXPECT_EQ(soundPlaying(9 * 256), 0) << "the old sound was released first";
    EXPECT_EQ(playSound(9, 0, 1), -1) << "the slot is free";
  }
  freeSound(9);
  // Slot 9 was already free; the scan runs down from 4095 and so stops at 4095.
  EXPECT_EQ(findFreeSoundSlot(), 4095);
}

TEST_F(SoundSlots, FindFreeSoundSlotReportsAFullTable) {
  // Four frames keep the tone small, since it is loaded into every slot of the table.
  std::string bytes = test::waveFile(1, 22050, 16, test::squareWave(4, 1, 16, 100));
  StringValue name = memoryName(bytes.data(), static_cast<uint32_t>(bytes.size()));
  for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) loadSound(name, slot, 1);
  ASSERT_EQ(errorState().errorCode, 0);
  EXPECT_EQ(findFreeSoundSlot(), -1);
  // A full table reports -1 together with ERR_OUT_OF_MEMORY.
  EXPECT_EQ(errorState().errorCode, ERR_OUT_OF_MEMORY);
  freeSound(17);
  EXPECT_EQ(findFreeSoundSlot(), 17);
  // Every slot is freed again, so that later tests start with an empty table.
  for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) freeSound(slot);
}

TEST(SoundLevels, VolumeAndPanBecomeHundredthsOfADecibel) {
  const struct {
    double pan, volume;
    int expectedPan, expectedVolume;
  } cases[] = {
      {0, 1, 0, 0},           {0, 0.5, 0, -602},       {0, 0.1, 0, -2000},   {0, 0.01, 0, -4000},
      {0, 0, 0, -10000},      {0, -1, 0, -10000},      {0, 2, 0, 0},         {0, 0.009, 0, -10000},
      {-3, 1, -10000, 0},     {3, 1, 10000, 0},        {0.25, 1, 2500, 0},   {-0.00005, 1, 0, 0},
  };
  for (const auto& c : cases) {
    VoiceLevels levels = voiceLevels(c.pan, c.volume);
    EXPECT_EQ(levels.pan, c.expectedPan) << "pan " << c.pan;
    EXPECT_EQ(levels.volume, c.expectedVolume) << "volume " << c.volume;
  }
}

TEST(SoundWithoutDevice, EveryCommandFailsSoftly) {
  test::TemporaryFolder folder;
  std::string tone = folder.file("tone.wav");
  test::writeWholeFile(tone, longTone());
  // The test runs twice: once with a driver name that cannot open a device, and once with no sound
  // session at all.
  for (const char* driver : {static_cast<const char*>("no-such-driver"), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(driver ? driver : "no sound system");
    std::unique_ptr<test::SoundSession> session;
    if (driver) {
      session = std::make_unique<test::SoundSession>(driver);
      EXPECT_FALSE(session->deviceOpen());
    }
    clearError();
    loadSound(tone.c_str(), 1, 2);
    // Without a device, loading reports ERR_NO_SUCH_FILE and fills no slot.
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(playSound(1, 0, 1), -1);
    EXPECT_EQ(soundPlaying(256), 0);
    stopSound(256);
    stopAllSounds();
    clearError();
    playMusic(tone.c_str(), 1);
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(musicPlaying(), 0);
    // No slot was ever filled, so the downward scan returns the top slot, 4095.
    EXPECT_EQ(findFreeSoundSlot(), 4095);
  }
}

}  // namespace
}  // namespace vantrel
