// playVideo: the clip from disk or extracted from the archive, drawn by the platform's video
// player into the runtime's GL context each time it has a new frame, with the message pump
// and the music loop kept running.
#include "sound/video.h"

#include "core/errors.h"
#include "core/named_functions.h"
#include "files/appended_archive.h"
#include "platform/clock.h"
#include "platform/gl_context.h"
#include "platform/video_player.h"
#include "platform/window.h"
#include "sound/music.h"
#include "window/engine.h"
#include "window/frame_loop.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// How long the player waits for news between two looks at the input.
constexpr int POLL_WAIT_MS = 5;
// A clip that is not loaded within this time counts as unplayable.
constexpr double LOAD_LIMIT_MS = 15000;

platform::VideoPlayer currentPlayer = nullptr;

bool stopRequested() {
  const VideoInputHooks& hooks = videoInputHooks();
  return hooks.takeCharacterOrPress && hooks.takeCharacterOrPress();
}

// Drops what the extracted temporary file of an archived clip left behind.
void releaseMediaLookup() {
  char none[1024];
  resolveFileName(mediaArchive(), "", none, false);
}

void closeCurrentPlayer() {
  platform::closeVideo(currentPlayer);
  currentPlayer = nullptr;
  // The player changed GL state behind the cache's back.
  if (OpenGLVerivure* e = engine()) {
    invalidateGlStateCache();
    resetRenderState(e);
  }
}

platform::VideoState waitUntilLoaded() {
  double start = platform::monotonicMs();
  platform::VideoState state = platform::pollVideo(currentPlayer, POLL_WAIT_MS);
  while (state == platform::VideoState::Loading && platform::monotonicMs() - start < LOAD_LIMIT_MS) {
    pumpMessages(engine(), messageCallback());
    state = platform::pollVideo(currentPlayer, POLL_WAIT_MS);
  }
  return state;
}

int failVideo() {
  raiseError(ERR_NO_SUCH_FILE);
  return ERR_NO_SUCH_FILE;
}

}  // namespace

VideoInputHooks& videoInputHooks() {
  static VideoInputHooks hooks;
  return hooks;
}

int playVideo(const StringValue& file, int loop) {
  OpenGLVerivure* e = engine();
  char resolved[1024];
  if (!resolveFileName(mediaArchive(), file.text(), resolved, false)) return failVideo();
  if (!e || !e->window || !platform::hasGlContext()) {
    releaseMediaLookup();
    return failVideo();
  }
  currentPlayer = platform::openVideo(resolved, loop != 0);
  platform::VideoState state = currentPlayer ? waitUntilLoaded() : platform::VideoState::Failed;
  if (state != platform::VideoState::Playing) {
    closeCurrentPlayer();
    releaseMediaLookup();
    return failVideo();
  }

  // Input given before the clip started does not stop it.
  const VideoInputHooks& hooks = videoInputHooks();
  if (hooks.dropQueuedInput) hooks.dropQueuedInput();
  while (hooks.mouseButtonHeld && hooks.mouseButtonHeld()) {
    pumpMessages(e, messageCallback());
    platform::sleepMs(POLL_WAIT_MS);
  }

  // A program that was paused (its window lost the focus) is resumed for the clip.
  setPaused(0);
  while (state == platform::VideoState::Playing) {
    int width = 0, height = 0;
    platform::windowClientSize(e->window, &width, &height);
    bool drawn = platform::drawVideoFrame(currentPlayer, width, height);
    // The pump first, so that input arriving now is seen in this round.
    pumpMessages(e, messageCallback());
    if (stopRequested()) break;
    if (drawn) {
      platform::swapGlWindow(e->window);
      platform::reportVideoSwap(currentPlayer);
    }
    serviceMusicLoop();
    state = platform::pollVideo(currentPlayer, POLL_WAIT_MS);
  }
  closeCurrentPlayer();
  releaseMediaLookup();
  return 0;
}

void closeMediaPlayers() {
  stopMusic();
  if (currentPlayer) closeCurrentPlayer();
}

}  // namespace vantrel
