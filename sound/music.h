// Background music: one piece at a time from a file (WAV, OGG, MP3, FLAC, MIDI where a
// synthesiser is installed), looping pieces restarted by the frame loop.
#pragma once

#include "core/string_value.h"

namespace vantrel {

// Stops the current piece and starts the file; loop != 0 restarts it whenever its length
// (at least 500 ms) has passed, or, when the player cannot tell the length, once it has
// ended (and at least 500 ms after its start). A missing or unplayable file gives code 3 and
// no piece.
void playMusic(const StringValue& file, int loop);
void stopMusic();
// Plays the current piece again from its start.
void restartMusic();
// 1 while a looping piece is active or a piece has not reached its end; 0 without a piece.
int musicPlaying();
// 1 pauses, 0 resumes; a paused looping piece's next restart moves by the time paused.
void pauseMusic(int flag);
// 1 = normal; sent to the player as trunc(volume * 1000) only when it changed.
void setMusicVolume(double volume);
// The frame loop's step: restarts a looping piece once its restart time has come.
void serviceMusicLoop();

// The media player under the music commands; tests put a recording one in its place.
struct MusicPlayer {
  bool (*open)(const char* path) = nullptr;
  void (*close)() = nullptr;
  bool (*playFromStart)() = nullptr;
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
  double (*lengthMs)() = nullptr;  // -1 when unknown
  bool (*isActive)() = nullptr;    // playing or paused before the end
  void (*setVolume)(int volume) = nullptr;  // 0 ... 1000 = normal
};
// The player in use (SDL_mixer unless replaced).
MusicPlayer& musicPlayer();
// Puts the SDL_mixer player back.
void useDefaultMusicPlayer();

}  // namespace vantrel
