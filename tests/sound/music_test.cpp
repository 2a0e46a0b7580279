// Music: the loop step with an injected clock and a recording player (restart times, pauses,
// volume messages), then the SDL_mixer player with real WAV, OGG, MP3, FLAC and MIDI files,
// missing and unplayable files, and a piece extracted from the archive.
#include "sound/music.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/appended_archive.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/sound/sound_test_support.h"
#include "tests/sound/wave_builder.h"
#include "tests/support/test_support.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

// fakeNow is the time, in milliseconds, that the injected clock reports. fakeSleep advances it
// instead of waiting, so code that sleeps moves this time forward.
double fakeNow = 0;
double fakeClock() { return fakeNow; }
void fakeSleep(int milliseconds) { fakeNow += milliseconds; }

// What the music commands asked of the player.
struct PlayerLog {
  // calls records each player call as text, in the order made. lengthMs and active are the answers
  // that the lengthMs and isActive callbacks give, and tests change them to steer the loop step.
  std::vector<std::string> calls;
  double lengthMs = 200;
  bool active = false;
};
// The callbacks installed below capture nothing, so they reach this log through a global.
PlayerLog playerLog;

// Replaces every callback of musicPlayer(), so the music commands run without any sound and each
// request can be read from playerLog.
void installRecordingPlayer() {
  MusicPlayer& player = musicPlayer();
  player.open = [](const char* path) {
    playerLog.calls.push_back(std::string("open ") + path);
    return true;
  };
  player.close = [] { playerLog.calls.push_back("close"); playerLog.active = false; };
  player.playFromStart = [] {
    // The start is logged with runtimeMs(), so "play at N" gives the restart moment in runtime
    // milliseconds.
    playerLog.calls.push_back("play at " + std::to_string(static_cast<int>(runtimeMs())));
    playerLog.active = true;
    return true;
  };
  player.pause = [] { playerLog.calls.push_back("pause"); };
  player.resume = [] { playerLog.calls.push_back("resume"); };
  player.lengthMs = [] { return playerLog.lengthMs; };
  player.isActive = [] { return playerLog.active; };
  player.setVolume = [](int volume) { playerLog.calls.push_back("volume " + std::to_string(volume)); };
}

class MusicLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first runtimeMs() call takes this time as its base, so runtime 0 corresponds to a
    // fakeNow of 50000.
    fakeNow = 50000;
    setClockFunctions(fakeClock, fakeSleep);
    runtimeMs();  // the clock's base: runtime time 0 from here
    // The log is reset before the player is installed, so that no calls from an earlier test
    // remain.
    playerLog = PlayerLog{};
    installRecordingPlayer();
    piece = folder.file("piece.ogg");
    // The contents are not music. The recording player's open callback never reads the file.
    test::writeWholeFile(piece, "stands for a piece of music");
  }
  void TearDown() override {
    // Music is stopped while the recording player is still installed, and only then is the default
    // player restored, followed by the real clock.
    stopMusic();
    useDefaultMusicPlayer();
    setClockFunctions(nullptr, nullptr);
  }
  // The calls since the last look.
  std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    // The swap empties the log, so each look sees only the newer calls.
    calls.swap(playerLog.calls);
    return calls;
  }
  void runServiceAt(double runtime) {
    // runtime is counted from the base set in SetUp.
    fakeNow = 50000 + runtime;
    serviceMusicLoop();
  }
  test::TemporaryFolder folder;
  std::string piece;
};

using Calls = std::vector<std::string>;

TEST_F(MusicLoop, AShortLoopingPieceRestartsEvery500Ms) {
  playMusic(piece.c_str(), 1);
  // Starting a piece opens it, plays it at runtime 0 and sends the volume.
  EXPECT_EQ(takeCalls(), (Calls{"open " + piece, "play at 0", "volume 1000"}));
  runServiceAt(499);
  EXPECT_EQ(takeCalls(), Calls{}) << "a 200 ms piece loops no sooner than 500 ms";
  runServiceAt(500);
  EXPECT_EQ(takeCalls(), Calls{"play at 500"});
  runServiceAt(999);
  runServiceAt(1000);
  EXPECT_EQ(takeCalls(), Calls{"play at 1000"});
  // The test expects the restart due at 1500, set from the 1000 start plus 500, still to fire at
  // 1600. From that start the 1500 ms length puts the next one at 3100.
  playerLog.lengthMs = 1500;
  runServiceAt(1600);
  runServiceAt(3099);
  runServiceAt(3100);
  EXPECT_EQ(takeCalls(), (Calls{"play at 1600", "play at 3100"})) << "a longer piece loops after its length";
}

TEST_F(MusicLoop, APieceOfUnknownLengthLoopsWhenItHasEnded) {
  // With an unknown length the loop step waits until isActive turns false.
  playerLog.lengthMs = -1;  // as the mixer answers for MIDI through a synthesiser
  playMusic(piece.c_str(), 1);
  takeCalls();
  runServiceAt(500);
  runServiceAt(4000);
  EXPECT_EQ(takeCalls(), Calls{}) << "a piece still playing is not cut off";
  EXPECT_EQ(musicPlaying(), 1);
  playerLog.active = false;
  runServiceAt(4016);
  EXPECT_EQ(takeCalls(), Calls{"play at 4016"}) << "the first service after its end starts it again";
  playerLog.active = false;
  // 4515 is 4016 + 499, one millisecond short of the 500 ms minimum. The restart comes at 4516.
  runServiceAt(4515);
  EXPECT_EQ(takeCalls(), Calls{}) << "never sooner than 500 ms after the last start";
  runServiceAt(4516);
  EXPECT_EQ(takeCalls(), Calls{"play at 4516"});
}

TEST_F(MusicLoop, PausingMovesTheNextRestart) {
  playMusic(piece.c_str(), 1);
  runServiceAt(100);
  pauseMusic(1);
  // A service at 600 during the pause does not restart the piece, although the 500 ms mark has
  // passed.
  runServiceAt(600);
  EXPECT_EQ(musicPlaying(), 1) << "a paused piece before its end still counts";
  // fakeNow is set directly, so pauseMusic(0) sees runtime 3100 without a service call in between.
  // The pause therefore lasted from 100 to 3100.
  fakeNow = 50000 + 3100;
  pauseMusic(0);
  takeCalls();
  runServiceAt(3499);
  EXPECT_EQ(takeCalls(), Calls{});
  runServiceAt(3500);
  EXPECT_EQ(takeCalls(), Calls{"play at 3500"}) << "3 s of pause move the restart from 500 to 3500";
  EXPECT_EQ(musicPlaying(), 1);
}

TEST_F(MusicLoop, VolumeIsSentOnlyWhenItChanges) {
  // Before any piece is playing, setting the volume sends nothing.
  setMusicVolume(0.5);
  EXPECT_EQ(takeCalls(), Calls{}) << "no piece, no message";
  playMusic(piece.c_str(), 0);
  takeCalls();
  setMusicVolume(0.5);
  setMusicVolume(0.5);
  setMusicVolume(1.25);
  setMusicVolume(-2);
  // The volume is sent as the value times 1000: 0.5 gives 500 and 1.25 gives 1250. -2 is sent as
  // 0, and the repeated 0.5 is sent only once.
  EXPECT_EQ(takeCalls(), (Calls{"volume 500", "volume 1250", "volume 0"}));
  pauseMusic(1);
  pauseMusic(0);
  // The fake clock has not moved since SetUp, so the restart is logged at runtime 0.
  restartMusic();
  EXPECT_EQ(takeCalls(), (Calls{"pause", "resume", "play at 0"}));
}

TEST_F(MusicLoop, StoppedOrMissingPiecesDoNotPlay) {
  playMusic(piece.c_str(), 1);
  EXPECT_EQ(musicPlaying(), 1);
  stopMusic();
  EXPECT_EQ(musicPlaying(), 0);
  // After a stop, the loop step starts nothing; the calls up to here are discarded.
  runServiceAt(5000);
  takeCalls();
  // The error is cleared so that the code read below comes only from the next playMusic.
  clearError();
  playMusic(folder.file("missing.mid").c_str(), 1);
  // The missing file is reported without the player's open callback ever being called, as the
  // empty call list below shows.
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(musicPlaying(), 0) << "a looping piece that never opened does not count as playing";
  EXPECT_EQ(takeCalls(), Calls{});
  pauseMusic(1);
  EXPECT_EQ(takeCalls(), Calls{}) << "without a piece nothing is sent";
}

// Fixture files are found under VANTREL_SOURCE_DIR, or under the current folder when that variable
// is unset.
std::string fixture(const std::string& name) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/sound/fixtures/" + name;
}

class MusicFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body on machines without an audio device.
    if (!session.deviceOpen()) GTEST_SKIP() << "no audio device on this machine";
  }
  void TearDown() override { stopMusic(); }
  test::SoundSession session;
  test::TemporaryFolder folder;
};

TEST_F(MusicFiles, PlaysEachFormatTheMixerDecodes) {
  std::string wave = folder.file("tone.wav");
  // 4410 mono frames at 22050 Hz make 0.2 s of tone.
  test::writeWholeFile(wave, test::waveFile(1, 22050, 16, test::squareWave(4410, 1, 16, 4000)));
  for (const std::string& path : {wave, fixture("tone.ogg"), fixture("tone.mp3"), fixture("tone.flac")}) {
    clearError();
    playMusic(path.c_str(), 0);
    EXPECT_EQ(errorState().errorCode, 0) << path;
    EXPECT_EQ(musicPlaying(), 1) << path;
    stopMusic();
    EXPECT_EQ(musicPlaying(), 0) << path;
  }
  // MIDI needs a synthesiser with its sound font; without one it is an unplayable file.
  clearError();
  playMusic(fixture("tune.mid").c_str(), 0);
  // Either outcome is accepted, depending on whether a MIDI synthesiser is available.
  if (errorState().errorCode == 0) {
    EXPECT_EQ(musicPlaying(), 1);
  } else {
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(musicPlaying(), 0);
  }
}

TEST_F(MusicFiles, AFinishedPieceEndsAndTheLoopStepStartsItAgain) {
  std::string wave = folder.file("short.wav");
  // 2205 frames at 22050 Hz make 100 ms of sound.
  test::writeWholeFile(wave, test::waveFile(1, 22050, 16, test::squareWave(2205, 1, 16, 4000)));
  playMusic(wave.c_str(), 0);
  ASSERT_EQ(musicPlaying(), 1);
  // The real monotonic clock bounds the wait at 5 s and polls every 5 ms.
  double start = platform::monotonicMs();
  while (musicPlaying() && platform::monotonicMs() - start < 5000) platform::sleepMs(5);
  EXPECT_EQ(musicPlaying(), 0) << "100 ms of music end by themselves";
  // Looping: the mixer's piece ends after 100 ms, and the loop step starts it again.
  fakeNow = 0;
  // From here the fake clock runs again, with runtime 0 at fakeNow 0.
  setClockFunctions(fakeClock, fakeSleep);
  runtimeMs();
  playMusic(wave.c_str(), 1);
  start = platform::monotonicMs();
  while (platform::isMusicActive() && platform::monotonicMs() - start < 5000) platform::sleepMs(5);
  EXPECT_FALSE(platform::isMusicActive());
  // 500 ms after the start at runtime 0, the 100 ms piece is due again: the 500 ms minimum exceeds
  // its length.
  fakeNow = 500;
  serviceMusicLoop();
  EXPECT_TRUE(platform::isMusicActive()) << "restarted at 500 ms";
  setClockFunctions(nullptr, nullptr);
}

TEST_F(MusicFiles, UnplayableFilesGiveCode3AndNoPiece) {
  std::string garbage = folder.file("noise.ogg");
  // 3000 copies of a single byte, which the mixer cannot decode.
  test::writeWholeFile(garbage, std::string(3000, '\x5a'));
  // An undecodable file, a missing file, a folder and a device file all report ERR_NO_SUCH_FILE
  // and leave no piece.
  for (const std::string& path : {garbage, folder.file("missing.ogg"), folder.path(), std::string("/dev/zero")}) {
    clearError();
    playMusic(path.c_str(), 1);
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE) << path;
    EXPECT_EQ(musicPlaying(), 0) << path;
  }
}

TEST_F(MusicFiles, AnArchivedPieceIsExtractedAndItsTemporaryFileRemoved) {
  std::string carrier = folder.file("carrier.bin");
  test::writeWholeFile(carrier, "the program itself");
  test::ProcessResult packed =
      test::runProcess({test::binaryPath("vantrel-pack"), carrier, fixture("tone.ogg")}, folder.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.standardError;
  createArchives();
  // The same carrier file is given for both archive arguments of setArchiveFiles.
  setArchiveFiles(carrier.c_str(), carrier.c_str());
  clearError();
  // The name uses another letter case than the packed "tone.ogg" and is still found in the
  // archive.
  playMusic("Media/TONE.ogg", 1);
  EXPECT_EQ(errorState().errorCode, 0);
  EXPECT_EQ(musicPlaying(), 1);
  EXPECT_EQ(mediaArchive()->tempFile[0], '\0') << "the player holds the file open; its name is gone";
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::listFolder(platform::temporaryFolder().c_str(), entries));
  // No extracted copy of the piece may remain in the temporary folder.
  for (const platform::FolderEntry& entry : entries) EXPECT_EQ(entry.name.find("tone.ogg"), std::string::npos) << entry.name;
  releaseArchives();
}

}  // namespace
}  // namespace vantrel
