// Keyboard, mouse and joystick input: the one InputState, its start-up and shutdown steps, the
// per-frame poll, and the commands programs call. Key numbers are DirectInput scan codes
// (1 Escape, 28 Return, 57 Space, 156 keypad Enter, 200 Up, 203 Left, 205 Right, 208 Down).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/string_value.h"

namespace vantrel {

constexpr int INPUT_KEY_COUNT = 256;
constexpr int JOYSTICK_LIMIT = 10;
constexpr int JOYSTICK_BUTTON_COUNT = 32;
constexpr int KEY_QUERIES_PER_REFRESH = 128;

struct MouseRecord {
  int32_t x = 0, y = 0;           // current position in window pixels
  int32_t lastX = 100, lastY = 100;  // position when movement was last consumed
  int32_t wheel = 0;              // wheel steps since the last consume
};

struct JoystickSlot {
  void* device = nullptr;  // the open device; null while unplugged
  int64_t deviceId = -1;
  std::string model;       // kind of device, to give a re-plugged pad its old number
  StringValue name;
};

struct InputState {
  bool joystickSystem = false;  // the joystick system could be started
  bool relativeMouse = false;   // the mouse reports relative motion with a hidden cursor
  bool mouseGivenBack = false;  // relative mode left for a debugger; taken again with the focus
  bool exclusiveMouse = false;  // asked for at start-up
  JoystickSlot joysticks[JOYSTICK_LIMIT];
  int joystickCount = 0;
  uint8_t keyStates[INPUT_KEY_COUNT] = {};  // bit 7 set = key down
  void* window = nullptr;
  uint8_t systemCursor = 0;  // 1: position follows the system cursor; 0: relative motion
  std::vector<MouseRecord> mice;
  int mouseCount = 1;
  int currentMouse = 0;
  int queryCounter = 0;
  int pendingWheel = 0;  // wheel steps taken by the window's pump since the last mouse read
};

// --- start-up and shutdown -------------------------------------------------------------
// The empty input object with one mouse record.
void createInput();
// Opens keyboard, mouse and joysticks for the window. 1 on full success, else 0 (joystick
// system or relative mouse missing); the program runs on either way.
int initInput(void* window, bool exclusiveMouse);
// The mouse mode asked for at start-up: hidden cursor with relative motion, or the cursor.
void applyMouseMode();
// Gives the mouse back (cursor shown at the runtime's position), closes every device.
void shutdownInput();
// The hooks that connect input to start-up, the frame loop and the idle waits.
void installInputHooks();
InputState* inputState();

// --- per frame -------------------------------------------------------------------------
// The key-query count restarts; keyboard, joysticks and every mouse (consuming) are read.
void pollInput();
// Reads the keyboard, only while the window has the keyboard focus.
void refreshKeyboard();
// One wheel step (-1 or 1) taken from the window's events.
void addWheelStep(int step);

// --- keyboard --------------------------------------------------------------------------
// 1 while the key is down; the number is taken modulo 256.
int keyState(int code);
StringValue readTypedChar();
int keyToChar(int code);
// For stopping a video: takes one typed character and the mouse button presses waiting;
// true when there was any. dropTypedCharsAndClicks forgets everything waiting.
bool takeTypedCharOrClick();
void dropTypedCharsAndClicks();

// --- mouse -----------------------------------------------------------------------------
int mouseAxis(int type);
void mouseState(int& x, int& y, int& button1, int& button2);
void mouseState(double& x, double& y, double& button1, double& button2);
void setMousePosition(int x, int y);
void showMousePointer(int flag);
int mouseCount();
void selectMouse(int index);

// --- joysticks -------------------------------------------------------------------------
int joystickCount();
StringValue joystickName(int index);
double joyX(int index);
double joyY(int index);
double joyZ(int index);
double joyRX(int index);
double joyRY(int index);
double joyRZ(int index);
int joyPovX(int index);
int joyPovY(int index);
int joyButton(int index, int button);
void joystickState(int& x, int& y, int& button1, int& button2);
void joystickState(double& x, double& y, double& button1, double& button2);
void joyRumble(int index, int duration, double x, double y);

}  // namespace vantrel
