// The frame loop: timer, presentFrame with its frame-slot wait, the message pump and the
// window's event handling, the pause loop, hibernate and the idle waits.
#include "window/frame_loop.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/named_functions.h"
#include "core/project_settings.h"
#include "core/string_value.h"
#include "platform/debugger.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "window/engine.h"
#include "window/gl_state_cache.h"
#include "window/typed_characters.h"

namespace vantrel {

namespace {

// The clock and the sleep behind every timer read and every wait. setClockFunctions swaps them, so
// tests can drive time.
ClockFunction clockFunction = platform::monotonicMs;
SleepFunction sleepFunction = platform::sleepMs;
// elapsedMs takes its first reading as the base, so its first call returns 0. setClockFunctions
// clears this flag, so a new clock also starts from 0.
bool timerBaseTaken = false;
double timerBase = 0;
// runtimeMs subtracts this offset, and setFrameStamps sets it.
double timerOffset = 0;
// The stamps of the last two presents, which presentFrame shifts each frame; frameTimeMs returns
// their difference.
double currentFrameStamp = 0;
double previousFrameStamp = 0;
// debuggerBreak sets this. While it is set the pause loop stops, and the next presentFrame raises
// the window and clears it.
int activationRequested = 0;
int escapeEnds = 1;
// -1 means the name has not been looked up yet, 1 means it was found and 0 means it is absent.
// This makes lookupFunction run at most once, even when the name is missing.
int callbackState = -1;
MessageCallback callback = nullptr;
bool pauseMarkShown = false;  // the caption carries " <pause>" since the focus went

StringValue& titleText() {
  static StringValue title;
  return title;
}

// The end keys, a closed window and a failed pump all leave through the program end.
void endFromFrameLoop() {
  clearError();
  endProgram();
}

// A missing hook reads as not down, so without an input subsystem no key ever counts as pressed.
bool isKeyDown(int keyNumber) { return inputHooks().isKeyDown && inputHooks().isKeyDown(keyNumber); }

// Gathers the window system's events and reads the keyboard and the mice from them.
void pollInput() {
  platform::gatherEvents();
  if (inputHooks().poll) inputHooks().poll();
}

// Ends the program when the rule is on and either end key is down in the last keyboard reading.
void applyEscapeRule() {
  if (escapeEnds && (isKeyDown(129) || isKeyDown(1))) endFromFrameLoop();
}

// Scans key numbers 0 to keyLimit - 1. hibernate passes 255, so it never looks at key 255.
bool anyKeyDown(int keyLimit = 256) {
  for (int key = 0; key < keyLimit; ++key) {
    if (isKeyDown(key)) return true;
  }
  return false;
}

struct MouseLook {
  int x = 0, y = 0;
  unsigned buttons = 0;  // 1 left, 2 right, 4 middle
};

// Without the hook every field stays 0, so two snapshots always compare equal and never end a
// wait.
MouseLook mouseLook() {
  MouseLook mouse;
  if (inputHooks().mouseSnapshot) inputHooks().mouseSnapshot(&mouse.x, &mouse.y, &mouse.buttons);
  return mouse;
}

bool anyMouseButtonDown() { return mouseLook().buttons != 0; }

bool joystickActive() { return inputHooks().joystickActive && inputHooks().joystickActive(); }

// Nothing happens without an engine window. Otherwise the caption is rebuilt from the stored title
// each time.
void showCaption(OpenGLVerivure* e) {
  if (!e || !e->window) return;
  StringValue caption = joinText(titleText().text(), pauseMarkShown ? " <pause>" : "");
  platform::setWindowCaption(e->window, caption.text());
}

// In debug mode focus changes neither pause the program nor mark the caption, so it keeps running
// without the focus.
void handleEvent(OpenGLVerivure* e, const platform::WindowEvent& event) {
  bool debugMode = projectSettings().debugMode != 0;
  switch (event.kind) {
    case platform::WindowEventKind::FocusLost:
      if (!debugMode) {
        pauseMarkShown = true;
        showCaption(e);
        setPaused(1);
      }
      break;
    case platform::WindowEventKind::FocusGained:
      if (!debugMode) {
        pauseMarkShown = false;
        showCaption(e);
        setPaused(0);
      }
      break;
    case platform::WindowEventKind::CloseRequested:
      endFromFrameLoop();
      break;
    case platform::WindowEventKind::Characters:
      // Each character of the event is offered in the order it arrived.
      for (int i = 0; i < event.characterCount; ++i) offerTypedCharacter(event.characters[i]);
      break;
    case platform::WindowEventKind::MouseWheel:
      if (frameHooks().mouseWheel) frameHooks().mouseWheel(event.wheelStep);
      break;
    case platform::WindowEventKind::Other:
      break;
  }
}

void serviceMediaLoop() {
  if (frameHooks().serviceMediaLoop) frameHooks().serviceMediaLoop();
}

// Runs until the pause is cleared (by a FocusGained event taken by the pump, or by debuggerBreak)
// or an activation is requested. It checks every 200 ms and keeps music looping meanwhile.
void pauseLoop() {
  printOutput("pause loop in showscreen/hibernate\n");
  while (isPaused() && !activationRequested) {
    serviceMediaLoop();
    // The pump is what lets the focus events reach handleEvent and clear the pause.
    if (!pumpMessages(engine(), messageCallback())) endFromFrameLoop();
    sleepFunction(200);
  }
  printOutput("pause loop ended\n");
}

void bringWindowToFront(OpenGLVerivure* e) {
  printOutput("activate\n");
  if (e && e->window) {
    platform::showWindow(e->window);
    platform::raiseWindow(e->window);
  }
  printOutput("ok\n");
}

}  // namespace

// Takes the base reading now, so later times count from start-up rather than from the first query.
void initTimer() { elapsedMs(); }

// Example: a clock reading of 5000 on the first call becomes the base and 0 is returned; a later
// reading of 5016 returns 16.
double elapsedMs() {
  double reading = clockFunction();
  if (!timerBaseTaken) {
    timerBase = reading;
    timerBaseTaken = true;
  }
  return reading - timerBase;
}

// Example: with an offset of 250 set at start-up, an elapsed time of 1250 gives 1000.
double runtimeMs() { return elapsedMs() - timerOffset; }

void setFrameStamps(double value) {
  currentFrameStamp = value;
  previousFrameStamp = value;
  timerOffset = value;
}

void setClockFunctions(ClockFunction clock, SleepFunction sleep) {
  clockFunction = clock ? clock : platform::monotonicMs;
  sleepFunction = sleep ? sleep : platform::sleepMs;
  timerBaseTaken = false;
}

FrameHooks& frameHooks() {
  static FrameHooks hooks;
  return hooks;
}

InputHooks& inputHooks() {
  static InputHooks hooks;
  return hooks;
}

MessageCallback messageCallback() {
  if (callbackState == -1) {
    callback = lookupFunction("QZR_WIN32_MSG");
    callbackState = callback ? 1 : 0;
  }
  return callback;
}

// Gathers first, so the queue holds everything the window system has delivered so far.
bool pumpMessages(OpenGLVerivure* e, MessageCallback messageCallback) {
  platform::gatherEvents();
  while (platform::isEventQueued()) {
    // The callback sees the event still queued; it is taken and handled afterwards.
    if (messageCallback) messageCallback();
    platform::WindowEvent event;
    // Stops if the reported event cannot be taken, so the loop cannot spin forever on it.
    if (!platform::takeEvent(&event)) break;
    handleEvent(e, event);
  }
  return true;
}

bool swapAndWait(OpenGLVerivure* e, MessageCallback messageCallback) {
  if (frameHooks().endSurfaceDrawing) frameHooks().endSurfaceDrawing();
  // Without a window or GL context the swap and the clears are skipped, but the frame-slot wait
  // below still runs.
  if (e->window && platform::hasGlContext()) {
    platform::swapGlWindow(e->window);
    if (frameHooks().backgroundImageSet && frameHooks().backgroundImageSet()) {
      // With a background image the colour buffer is not cleared. Only a pending depth clear runs,
      // before the image is drawn.
      if (e->clearDepthOnce) {
        e->clearDepthOnce = 0;
        glClear(GL_DEPTH_BUFFER_BIT);
      }
      if (frameHooks().drawBackgroundImage) frameHooks().drawBackgroundImage();
    } else {
      GLbitfield mask = 0;
      if (e->clearEachFrame) mask |= GL_COLOR_BUFFER_BIT;
      // clearDepthOnce is one-shot: it is reset as soon as its clear is issued.
      if (e->clearDepthOnce) {
        mask |= GL_DEPTH_BUFFER_BIT;
        e->clearDepthOnce = 0;
      }
      if (mask) glClear(mask);
    }
  }
  // Sleep while more than 7 ms remain, leaving 3 ms of margin for a coarse OS sleep, then
  // spin with the pump for the last milliseconds.
  double now;
  // Every round pumps messages, so the window stays responsive while waiting. Example: with 20 ms
  // remaining it sleeps 17; in the next round about 3 remain, so it spins and pumps until 1 or
  // less is left.
  for (;;) {
    pumpMessages(e, messageCallback);
    now = elapsedMs();
    double remaining = e->nextFrameTime - now;
    if (remaining > 7) {
      sleepFunction(static_cast<int>(remaining - 3));
    } else if (remaining <= 1) {
      break;
    }
  }
  // With no frame rate the schedule is not advanced, so once nextFrameTime has passed later waits
  // end at once.
  if (e->frameTime <= 0) return true;
  // A late frame skips at most one slot; more than two slots late restarts the schedule.
  double next = e->nextFrameTime + e->frameTime;
  // Example: frameTime 16 and slot 100 give a next slot of 116. If now is 120 the next slot
  // becomes 132. If now is 140 it becomes 140 + 16 = 156.
  if (now > next) next += e->frameTime;
  if (now > next) next = now + e->frameTime;
  e->nextFrameTime = next;
  return true;
}

void presentFrame() {
  OpenGLVerivure* e = engine();
  // Without an engine nothing is presented.
  if (!e) return;
  if (activationRequested) {
    bringWindowToFront(e);
    activationRequested = 0;
  }
  // The stamps are taken before any pause, so the frame after a pause reports the paused time in
  // frameTimeMs.
  previousFrameStamp = currentFrameStamp;
  currentFrameStamp = elapsedMs();
  while (isPaused()) hibernate();
  // Input is read before the end-key checks, so they see this frame's keys.
  pollInput();
  applyEscapeRule();
  // Holding both keys ends the program whatever the escape rule says.
  if (isKeyDown(56) && isKeyDown(62)) endFromFrameLoop();
  if (frameHooks().endShadowPass) frameHooks().endShadowPass();
  serviceMediaLoop();
  MessageCallback messages = messageCallback();
  pumpMessages(e, messages);
  if (!swapAndWait(e, messages)) endFromFrameLoop();
  // Keys pressed during the wait reach the program with this frame, not one frame later.
  if (inputHooks().refreshKeyboard) inputHooks().refreshKeyboard();
  // Each frame starts with blending off, alpha 1, a white colour and the render state reset,
  // whatever the last frame left behind.
  glDisableCached(GL_BLEND);
  e->alphaMode = 1.0f;
  if (e->window && platform::hasGlContext()) glColor4f(1, 1, 1, 1);
  resetRenderState(e);
  if (frameHooks().afterPresent) frameHooks().afterPresent();
}

// Returns at the first key press, mouse move, left or right button change, or active stick.
// Otherwise it returns after 15 rounds with a 5 ms sleep each.
void hibernate() {
  OpenGLVerivure* e = engine();
  MouseLook before = mouseLook();
  for (int round = 0; round < 15; ++round) {
    serviceMediaLoop();
    if (!pumpMessages(e, messageCallback())) endFromFrameLoop();
    // A pause seen during the pump is held in the pause loop, and hibernate returns when that loop
    // ends.
    if (isPaused()) {
      pauseLoop();
      return;
    }
    pollInput();
    applyEscapeRule();
    if (anyKeyDown(255)) return;
    MouseLook now = mouseLook();
    // The middle button is masked out, so only left and right button changes end the wait.
    const unsigned leftAndRight = 3;
    if (now.x != before.x || now.y != before.y || (now.buttons & leftAndRight) != (before.buttons & leftAndRight))
      return;
    if (joystickActive()) return;
    sleepFunction(5);
  }
}

namespace {

// Without a window no key or button can ever be pressed, so the waits return at once.
bool canWaitForInput() {
  OpenGLVerivure* e = engine();
  return e && e->window;
}

}  // namespace

// Works in three phases: wait for keys already held to be released, wait for a press, then wait
// for that press to end. One press therefore ends exactly one wait.
void waitForKey() {
  if (!canWaitForInput()) return;
  while (anyKeyDown()) {
    sleepFunction(1);
    pollInput();
  }
  while (!anyKeyDown()) {
    serviceMediaLoop();
    if (!pumpMessages(engine(), messageCallback())) endFromFrameLoop();
    // hibernate polls input itself, so anyKeyDown sees fresh keys each round.
    hibernate();
  }
  while (anyKeyDown()) {
    sleepFunction(1);
    pollInput();
  }
}

void waitForMouseButton() {
  if (!canWaitForInput()) return;
  while (anyMouseButtonDown()) {
    sleepFunction(1);
    pollInput();
  }
  while (!anyMouseButtonDown()) hibernate();
  while (anyMouseButtonDown()) {
    sleepFunction(1);
    pollInput();
  }
}

void setFrameRate(double rate) {
  OpenGLVerivure* e = engine();
  if (!e) return;
  // Truncated to whole frames per second; NaN and rates below 1 give 2 ms.
  e->frameTime = rate >= 1.0 ? 1000.0 / std::trunc(rate) : 2.0;
}

double frameTimeMs() {
  // Returns 1.0 when the difference is zero or negative (right after setFrameStamps, or a repeated
  // stamp), so the result is never 0 or below.
  double difference = currentFrameStamp - previousFrameStamp;
  return difference > 0 ? difference : 1.0;
}

int isFullScreen() {
  OpenGLVerivure* e = engine();
  return e && e->fullScreen ? 1 : 0;
}

void debuggerBreak(unsigned int value) {
  // Without an attached debugger the value is ignored entirely.
  if (!platform::isDebuggerAttached()) return;
  char text[32];
  // 32 bytes easily hold "BP" plus the up to 8 hex digits of a 32-bit value.
  std::snprintf(text, sizeof text, "BP%x", value);
  if (inputHooks().releaseMouse) inputHooks().releaseMouse();
  platform::writeStandardError(text);
  // Clearing the pause and requesting activation lets the program resume and come to the front on
  // the next presentFrame.
  setPaused(0);
  pollInput();
  activationRequested = 1;
}

// Any nonzero flag turns the rule on.
void setEscapeEndsProgram(int flag) { escapeEnds = flag ? 1 : 0; }
bool escapeEndsProgram() { return escapeEnds != 0; }

void setRuntimeTitle(const char* title) {
  // A null title becomes empty. The new text is swapped into the stored title, and the caption is
  // redrawn at once.
  StringValue value(title ? title : "");
  titleText().swap(value);
  showCaption(engine());
}

}  // namespace vantrel
