// Full-window video clips: played over the runtime window until they end or a typed
// character or a mouse button stops them.
#pragma once

#include "core/string_value.h"

namespace vantrel {

// The input that stops a clip, asked through hooks so that video does not depend on the
// input library; the program entry fills them in. A null hook never reports input.
struct VideoInputHooks {
  // Drops the characters typed and the mouse presses queued so far.
  void (*dropQueuedInput)() = nullptr;
  // True (and taken) when a character was typed or a mouse button pressed since the last
  // drop or take.
  bool (*takeCharacterOrPress)() = nullptr;
  // True while a mouse button is held down: playback starts once all are up.
  bool (*mouseButtonHeld)() = nullptr;
};
VideoInputHooks& videoInputHooks();

// Plays the clip over the whole window, fitted and centred, with its sound, and returns when
// it ended or was stopped: 0 then. loop != 0 plays it over and over until stopped. 3 (also
// recorded as the error code) when the file is missing or cannot be played.
int playVideo(const StringValue& file, int loop);

// Stops and frees a clip left playing (the program ended from inside playVideo), and the
// music: the first release step of the shutdown.
void closeMediaPlayers();

}  // namespace vantrel
