// The sound system for one test: made fresh on a chosen audio driver, released afterwards,
// and a wait for a voice to end that is bounded in time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "platform/clock.h"
#include "sound/sound_effects.h"

namespace vantrel::test {

// Opens the sound system on the driver (SDL_AUDIODRIVER), with extra environment while it
// opens; released when dropped.
class SoundSession {
 public:
  explicit SoundSession(const char* driver = "dummy") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    initSound();
    deviceOpen_ = openSoundDevice();
    clearError();
  }
  ~SoundSession() {
    shutdownSound();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  SoundSession(const SoundSession&) = delete;
  SoundSession& operator=(const SoundSession&) = delete;
  bool deviceOpen() const { return deviceOpen_; }

 private:
  bool deviceOpen_ = false;
};

#define REQUIRE_SOUND_DEVICE(session) \
  if (!(session).deviceOpen()) GTEST_SKIP() << "no audio device on this machine"

// Waits until the channel stops playing; false when it still plays after limitMs.
inline bool waitUntilSilent(int channel, double limitMs = 5000) {
  double start = platform::monotonicMs();
  while (soundPlaying(channel)) {
    if (platform::monotonicMs() - start > limitMs) return false;
    platform::sleepMs(2);
  }
  return true;
}

}  // namespace vantrel::test
