// The keyboard, the mouse and the joysticks as the window system reports them, in the
// runtime's key numbering: the DirectInput scan codes (1 = Escape, 28 = Return, 200 = Up).
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace vantrel::platform {

constexpr int KEY_NUMBER_COUNT = 256;

// --- keyboard --------------------------------------------------------------------------
// True while the window has the keyboard focus.
bool hasKeyboardFocus(WindowHandle window);
// Gathers pending events, then writes one byte per key number: 0x80 while the key is down.
void readKeyStates(uint8_t states[KEY_NUMBER_COUNT]);
// The character the key types on the current layout (Latin-1; letters upper-case while
// Shift or Caps Lock is on), 0 when it types none or the number is no key.
int keyCharacter(int keyNumber);

// --- mouse -----------------------------------------------------------------------------
constexpr unsigned MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 4;

struct MouseReading {
  int x = 0, y = 0;              // the cursor in window client pixels
  int motionX = 0, motionY = 0;  // relative motion since the previous reading
  unsigned buttons = 0;          // MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE
};
// Reads the mouse as it is now (pending events are gathered, not taken).
MouseReading readMouse();
// Relative mode: the cursor hidden and held in the window, the motion reported without
// limits. False when the window system cannot do that.
bool setRelativeMouseMode(bool on);
void showCursor(bool show);
// Moves the system cursor to client pixel (x, y) of the window.
void moveCursor(WindowHandle window, int x, int y);
// Mouse button presses seen since the last call (counted while events are gathered).
int takeMouseButtonPresses();

// --- joysticks -------------------------------------------------------------------------
using JoystickHandle = void*;

constexpr int JOYSTICK_AXES = 8;  // X, Y, Z, RX, RY, RZ and two sliders
constexpr int JOYSTICK_HATS = 4;
constexpr int JOYSTICK_BUTTONS = 32;
constexpr uint32_t HAT_CENTRED = 0xFFFFFFFFu;

struct JoystickReading {
  int32_t axes[JOYSTICK_AXES] = {};
  // Hundredths of degrees clockwise from north; HAT_CENTRED when not pressed.
  uint32_t hats[JOYSTICK_HATS] = {HAT_CENTRED, HAT_CENTRED, HAT_CENTRED, HAT_CENTRED};
  uint8_t buttons[JOYSTICK_BUTTONS] = {};  // 0x80 while pressed
};

// Starts the joystick system; false when there is none. Joystick events are not queued: the
// devices are updated by updateJoysticks.
bool openJoystickSystem();
void closeJoystickSystem();
// Reads the devices and notices devices attached and detached since the last call.
void updateJoysticks();
int joystickDeviceCount();
// A number that stays with the device while it is attached; -1 for a bad index.
int64_t joystickDeviceId(int deviceIndex);
JoystickHandle openJoystick(int deviceIndex);
void closeJoystick(JoystickHandle joystick);
bool isJoystickAttached(JoystickHandle joystick);
std::string joystickName(JoystickHandle joystick);
// Identifies the kind of device (the same for two pads of one model).
std::string joystickModel(JoystickHandle joystick);
bool readJoystick(JoystickHandle joystick, JoystickReading* reading);
bool hasRumble(JoystickHandle joystick);
// Both motors at strength 0-65535 for durationMs.
bool rumbleJoystick(JoystickHandle joystick, uint16_t strength, uint32_t durationMs);

}  // namespace vantrel::platform
