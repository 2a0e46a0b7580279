// The input object: start-up and shutdown, the per-frame poll, the keyboard with its query
// count, typed characters and the mouse with its records, wheel and orientation.
#include "input/input_state.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/runtime_hooks.h"
#include "input/joysticks.h"
#include "window/screen_orientation.h"
#include "platform/input_devices.h"
#include "window/engine.h"
#include "window/frame_loop.h"
#include "window/typed_characters.h"

namespace vantrel {

namespace {

// Holds the one InputState behind keyboard, mouse and joystick queries. createInput makes it with
// a single mouse record, shutdownInput frees it, and the public functions that use it return early
// while it is null. installInputHooks hands these functions to the start-up, frame-loop and input
// hook tables. pollInput runs each frame: it resets the key-query counter, retakes a released
// mouse, refreshes keys and joysticks and consumes each record's motion. Positions are kept in
// window pixels and are turned by the screen orientation on their way to and from the program.
InputState* state = nullptr;

int currentOrientation() {
  OpenGLVerivure* e = engine();
  return e ? e->orientation : 0;
}

// Without an engine both sizes are 0, and clampToLast then pins positions to 0.
void windowSize(int* width, int* height) {
  OpenGLVerivure* e = engine();
  *width = e ? e->screenWidth : 0;
  *height = e ? e->screenHeight : 0;
}

// Clamps to 0..size-1, for example 0..639 for a size of 640; a size of 0 or less allows only 0.
int clampToLast(int value, int size) { return std::clamp(value, 0, size > 0 ? size - 1 : 0); }

MouseRecord& currentRecord() { return state->mice[static_cast<std::size_t>(state->currentMouse)]; }

struct MouseUpdate {
  int moveX = 0, moveY = 0, wheel = 0;
  unsigned buttons = 0;
};

// One read of the system mouse into the record: the cursor, or the record's position moved
// by the relative motion, kept on the window's pixels.
MouseUpdate updateMouse(MouseRecord& record, bool consume) {
  platform::MouseReading reading = platform::readMouse();
  // With the system cursor the reading is absolute; otherwise its relative motion moves the
  // record.
  int x = state->systemCursor ? reading.x : record.x + reading.motionX;
  int y = state->systemCursor ? reading.y : record.y + reading.motionY;
  int width, height;
  windowSize(&width, &height);
  record.x = clampToLast(x, width);
  record.y = clampToLast(y, height);
  // Pending wheel steps go to whichever record is read first after they arrive.
  int step = state->pendingWheel;
  state->pendingWheel = 0;
  MouseUpdate update;
  update.moveX = record.x - record.lastX;
  update.moveY = record.y - record.lastY;
  update.wheel = record.wheel + step;
  update.buttons = reading.buttons;
  // A consuming read makes this position the new baseline and drops the wheel. A non-consuming
  // read banks the steps, so after a 120 step, repeated mouseAxis(2) calls both return 120 until
  // the next poll.
  if (consume) {
    record.lastX = record.x;
    record.lastY = record.y;
    record.wheel = 0;
  } else {
    record.wheel += step;
  }
  return update;
}

// The record's position as the program sees it: turned by the orientation and kept on the
// last pixel of the turned screen.
ScreenPoint programPosition(const MouseRecord& record) {
  int width, height;
  windowSize(&width, &height);
  int orientation = currentOrientation();
  ScreenPoint point = toProgramPoint(orientation, record.x, record.y, width, height);
  // A quarter turn swaps the bounds: an 800x600 window gives program x in 0..599 and y in 0..799.
  bool quarterTurn = orientation == 1 || orientation == 3;
  point.x = clampToLast(point.x, quarterTurn ? height : width);
  point.y = clampToLast(point.y, quarterTurn ? width : height);
  return point;
}

void readMouseQuery(int* x, int* y, int* button1, int* button2) {
  *x = *y = *button1 = *button2 = 0;
  if (!state) return;
  MouseRecord& record = currentRecord();
  MouseUpdate update = updateMouse(record, true);
  ScreenPoint point = programPosition(record);
  int width, height;
  windowSize(&width, &height);
  // The clamped program point is written back in window pixels, so the record holds what was
  // reported.
  ScreenPoint back = toWindowPoint(currentOrientation(), point.x, point.y, width, height);
  record.x = back.x;
  record.y = back.y;
  *x = point.x;
  *y = point.y;
  *button1 = (update.buttons & platform::MOUSE_LEFT) ? 1 : 0;
  *button2 = (update.buttons & platform::MOUSE_RIGHT) ? 1 : 0;
}

// This read does not consume, so waiting on the mouse leaves motion and wheel for the program's
// own queries.
void mouseSnapshotForWaits(int* x, int* y, unsigned* buttons) {
  *x = *y = 0;
  *buttons = 0;
  if (!state) return;
  MouseRecord& record = currentRecord();
  *buttons = updateMouse(record, false).buttons;
  ScreenPoint point = programPosition(record);
  *x = point.x;
  *y = point.y;
}

bool keyDownForFrameLoop(int keyNumber) {
  return state && keyNumber >= 0 && keyNumber < INPUT_KEY_COUNT && (state->keyStates[keyNumber] & 0x80);
}

// Hidden cursor with relative motion (on) or the system cursor (off); false when the window
// system cannot report relative motion.
bool switchRelativeMouse(bool on) {
  bool switched = platform::setRelativeMouseMode(on);
  // Relative mode counts only when it was asked for and the window system took it; any switch
  // clears mouseGivenBack.
  state->relativeMouse = on && switched;
  state->mouseGivenBack = false;
  return switched;
}

void releaseMouseForDebugger() {
  if (!state || !state->relativeMouse) return;
  platform::setRelativeMouseMode(false);
  state->mouseGivenBack = true;
}

}  // namespace

InputState* inputState() { return state; }

void createInput() {
  if (state) return;
  state = new InputState();
  state->mice.reserve(4);
  state->mice.emplace_back();
}

int initInput(void* window, bool exclusiveMouse) {
  if (!state) createInput();
  // Returns 0 when the joystick system or the relative mouse cannot be had, but sets up the rest
  // anyway.
  int result = 1;
  state->joystickSystem = platform::openJoystickSystem();
  if (!state->joystickSystem) {
    appendToLog("No DX_Input\n");
    result = 0;
  }
  state->window = window;
  state->exclusiveMouse = exclusiveMouse;
  platform::MouseReading cursor = platform::readMouse();
  MouseRecord& mouse = state->mice[0];
  mouse.x = mouse.lastX = cursor.x;
  mouse.y = mouse.lastY = cursor.y;
  std::fill(std::begin(state->keyStates), std::end(state->keyStates), 0);
  // The keyboard is read only while the window has the focus; every refresh tries again.
  if (!platform::hasKeyboardFocus(window)) appendToLog("can't aquire keyboard - first try\n");
  // Button presses count from here on.
  platform::takeMouseButtonPresses();
  if (exclusiveMouse) {
    if (!switchRelativeMouse(true)) {
      appendToLog("can't aquire mouse - first try\n");
      appendToLog("No DX_Mouse\n");
      result = 0;
    }
    state->systemCursor = 0;
  } else {
    switchRelativeMouse(false);
    // When the cursor was not being followed, the system cursor is moved to the record's position
    // so the pointer does not jump.
    if (!state->systemCursor) platform::moveCursor(window, mouse.x, mouse.y);
    platform::showCursor(true);
    state->systemCursor = 1;
  }
  if (state->joystickSystem) openAttachedJoysticks(*state);
  return result;
}

void applyMouseMode() {
  if (state) showMousePointer(state->exclusiveMouse ? 0 : 1);
}

void shutdownInput() {
  if (!state) return;
  showMousePointer(1);
  closeJoysticks(*state);
  if (state->joystickSystem) platform::closeJoystickSystem();
  clearTypedCharacters();
  delete state;
  state = nullptr;
}

void installInputHooks() {
  StartupHooks& startup = startupHooks();
  startup.createInput = createInput;
  startup.openInputDevices = [](bool exclusiveMouse) { initInput(mainWindow(), exclusiveMouse); };
  startup.applyMouseMode = applyMouseMode;
  frameHooks().mouseWheel = addWheelStep;
  InputHooks& hooks = inputHooks();
  hooks.poll = pollInput;
  hooks.refreshKeyboard = refreshKeyboard;
  hooks.isKeyDown = keyDownForFrameLoop;
  hooks.mouseSnapshot = mouseSnapshotForWaits;
  hooks.joystickActive = [] { return state && anyJoystickActive(*state, currentOrientation()); };
  hooks.releaseMouse = releaseMouseForDebugger;
}

void pollInput() {
  if (!state) return;
  state->queryCounter = 0;
  // Takes back a mouse released by releaseMouseForDebugger once the window has the focus again.
  if (state->mouseGivenBack && platform::hasKeyboardFocus(state->window)) switchRelativeMouse(true);
  refreshKeyboard();
  if (state->joystickSystem) refreshJoysticks(*state);
  for (MouseRecord& record : state->mice) updateMouse(record, true);
}

void refreshKeyboard() {
  if (state && platform::hasKeyboardFocus(state->window)) platform::readKeyStates(state->keyStates);
}

void addWheelStep(int step) {
  if (state) state->pendingWheel += step;
}

int keyState(int code) {
  if (!state) return 0;
  // Polling a key in a loop without frames still sees changes: after KEY_QUERIES_PER_REFRESH
  // queries since the last poll or refresh, the next query reads the keyboard again.
  if (++state->queryCounter > KEY_QUERIES_PER_REFRESH) {
    refreshKeyboard();
    state->queryCounter = 0;
  }
  // Any number names a key: only its low byte counts (257 is Escape again, -1 is 255).
  return (state->keyStates[static_cast<unsigned>(code) % INPUT_KEY_COUNT] & 0x80) ? 1 : 0;
}

StringValue readTypedChar() {
  int character = takeTypedCharacter();
  // A negative value means nothing was typed and gives an empty string; otherwise the result is a
  // one-byte string.
  if (character < 0) return StringValue();
  char byte = static_cast<char>(character);
  return StringValue(&byte, 1);
}

int keyToChar(int code) {
  switch (code) {
    // A few codes map directly: 14 to 8, and 28 or 156 to 10. The listed codes give 0 before the
    // platform is asked.
    case 14: return 8;
    case 28: case 156: return 10;
    case 29: case 42: case 54: case 56: case 58: case 69: case 221: return 0;
    default: break;
  }
  int character = platform::keyCharacter(code);
  // Control characters other than 8 and 10 give 0, and values from 128 up come back negative, so
  // 233 becomes -23.
  if (character < 32 && character != 8 && character != 10) return 0;
  return static_cast<signed char>(static_cast<unsigned char>(character));
}

bool takeTypedCharOrClick() {
  // Both are taken in separate statements, so a character and a click are both consumed even when
  // either one alone answers true.
  bool typed = takeTypedCharacter() >= 0;
  bool clicked = platform::takeMouseButtonPresses() > 0;
  return typed || clicked;
}

void dropTypedCharsAndClicks() {
  clearTypedCharacters();
  platform::takeMouseButtonPresses();
}

int mouseAxis(int type) {
  if (!state) return 0;
  // Not consuming, so motion counts from the last poll or consuming read. Types 3 to 5 are
  // buttons, and any other type gives 0.
  MouseUpdate update = updateMouse(currentRecord(), false);
  switch (type) {
    case 0: return update.moveX;
    case 1: return update.moveY;
    case 2: return update.wheel;
    case 3: return (update.buttons & platform::MOUSE_LEFT) ? 1 : 0;
    case 4: return (update.buttons & platform::MOUSE_RIGHT) ? 1 : 0;
    case 5: return (update.buttons & platform::MOUSE_MIDDLE) ? 1 : 0;
    default: return 0;
  }
}

void mouseState(int& x, int& y, int& button1, int& button2) { readMouseQuery(&x, &y, &button1, &button2); }

void mouseState(double& x, double& y, double& button1, double& button2) {
  int ix, iy, b1, b2;
  readMouseQuery(&ix, &iy, &b1, &b2);
  x = ix;
  y = iy;
  button1 = b1;
  button2 = b2;
}

void setMousePosition(int x, int y) {
  if (!state) return;
  int width, height;
  windowSize(&width, &height);
  ScreenPoint point = toWindowPoint(currentOrientation(), x, y, width, height);
  MouseRecord& record = currentRecord();
  // Setting lastX and lastY as well means the jump is not reported as motion.
  record.x = record.lastX = clampToLast(point.x, width);
  record.y = record.lastY = clampToLast(point.y, height);
  // Following the cursor, the next read would take the old position back.
  if (state->systemCursor) platform::moveCursor(state->window, record.x, record.y);
}

void showMousePointer(int flag) {
  if (!state) return;
  bool show = flag != 0;
  // Hiding switches to relative motion and showing leaves it. When the pointer reappears after
  // hidden motion, the system cursor is first moved to the record's position.
  switchRelativeMouse(!show);
  if (show && !state->systemCursor) {
    const MouseRecord& record = currentRecord();
    platform::moveCursor(state->window, record.x, record.y);
  }
  platform::showCursor(show);
  state->systemCursor = show ? 1 : 0;
}

// Only one mouse is offered, and selectMouse picks record 0 whatever it is given.
int mouseCount() { return 1; }

void selectMouse(int) {
  if (state) state->currentMouse = 0;
}

}  // namespace vantrel
