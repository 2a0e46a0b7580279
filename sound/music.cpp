// The music commands over a media player that opens a file by name: archived pieces are
// extracted to a temporary file first, and looping is kept by the frame loop's service step.
#include "sound/music.h"

#include <cmath>

#include "core/errors.h"
#include "files/appended_archive.h"
#include "platform/audio.h"
#include "sound/sound_effects.h"
#include "window/frame_loop.h"

namespace vantrel {

namespace {

constexpr double SHORTEST_LOOP_MS = 500;

bool pieceOpen = false;
double musicVolume = -1;
// > 0: looping, restart at this runtime time; 0: not looping; < 0: looping and paused (the
// negated restart time).
double musicRestartAt = 0;
double musicPausedAt = 0;
// False when the player could not tell the piece's length (MIDI through some synthesisers):
// such a piece is not cut off after 500 ms but started again once it has ended.
bool lengthKnown = true;

MusicPlayer sdlMixerPlayer() {
  MusicPlayer player;
  player.open = [](const char* path) { return openSoundDevice() && platform::openMusic(path); };
  player.close = platform::closeMusic;
  player.playFromStart = platform::playMusicFromStart;
  player.pause = platform::pauseMusicPlayback;
  player.resume = platform::resumeMusicPlayback;
  player.lengthMs = platform::musicLengthMs;
  player.isActive = platform::isMusicActive;
  // The media volume 0 ... 1000 maps linearly onto the mixer's 0 ... 128.
  player.setVolume = [](int volume) {
    int mixerVolume = volume <= 0 ? 0 : (volume >= 1000 ? 128 : volume * 128 / 1000);
    platform::setMusicPlaybackVolume(mixerVolume);
  };
  return player;
}

double loopLength() {
  double length = musicPlayer().lengthMs();
  lengthKnown = length >= 0;
  return length > SHORTEST_LOOP_MS ? length : SHORTEST_LOOP_MS;
}

// The player volume for a program volume: trunc(volume * 1000), within the int range.
int playerVolume(double volume) {
  double scaled = std::trunc(volume * 1000);
  if (!(scaled > 0)) return 0;
  return scaled > 1e9 ? 1000000000 : static_cast<int>(scaled);
}

}  // namespace

MusicPlayer& musicPlayer() {
  static MusicPlayer player = sdlMixerPlayer();
  return player;
}

void useDefaultMusicPlayer() { musicPlayer() = sdlMixerPlayer(); }

void stopMusic() {
  musicVolume = -1;
  musicRestartAt = 0;
  if (pieceOpen) musicPlayer().close();
  pieceOpen = false;
}

void playMusic(const StringValue& file, int loop) {
  clearError();
  stopMusic();
  char resolved[1024];
  // A name found neither on disk nor in the archive cannot be opened by any player.
  pieceOpen = resolveFileName(mediaArchive(), file.text(), resolved, false) && musicPlayer().open(resolved);
  // The player holds the file open, so an extracted temporary file can go at once.
  char none[1024];
  resolveFileName(mediaArchive(), "", none, false);
  if (!pieceOpen) {
    raiseError(ERR_NO_SUCH_FILE);
    return;
  }
  musicRestartAt = loop ? runtimeMs() + loopLength() : 0;
  musicPlayer().playFromStart();
  musicPlayer().setVolume(1000);
  musicVolume = 1;
}

void restartMusic() {
  if (pieceOpen) musicPlayer().playFromStart();
}

int musicPlaying() {
  if (!pieceOpen) return 0;
  if (musicRestartAt > 0) return 1;
  return musicPlayer().isActive() ? 1 : 0;
}

void pauseMusic(int flag) {
  if (!pieceOpen) return;
  if (flag) {
    if (musicRestartAt > 0) {
      musicPausedAt = runtimeMs();
      musicRestartAt = -musicRestartAt;
    }
    musicPlayer().pause();
  } else {
    if (musicRestartAt < 0) musicRestartAt = -musicRestartAt + (runtimeMs() - musicPausedAt);
    musicPlayer().resume();
  }
}

void setMusicVolume(double volume) {
  if (!pieceOpen || volume == musicVolume) return;
  musicPlayer().setVolume(playerVolume(volume));
  musicVolume = volume;
}

void serviceMusicLoop() {
  if (!pieceOpen || musicRestartAt <= 0) return;
  double now = runtimeMs();
  if (now < musicRestartAt) return;
  if (!lengthKnown && musicPlayer().isActive()) return;
  musicRestartAt = now + loopLength();
  musicPlayer().playFromStart();
}

}  // namespace vantrel
