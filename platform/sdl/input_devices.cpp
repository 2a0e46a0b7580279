// Keyboard, mouse and joysticks over SDL2, with the runtime's key numbering (DirectInput scan
// codes) mapped onto SDL scancodes.
#include "platform/input_devices.h"

#include <SDL.h>

#include <algorithm>

namespace vantrel::platform {

namespace {

struct KeyMapping {
  int keyNumber;
  SDL_Scancode scancode;
};

// Each entry pairs a runtime key number with an SDL scancode. Every number must stay below
// KEY_NUMBER_COUNT, because KeyTable uses it directly as an index. If a number appears twice, the
// later entry wins.
constexpr KeyMapping KEY_MAP[] = {
    {1, SDL_SCANCODE_ESCAPE},       {2, SDL_SCANCODE_1},
    {3, SDL_SCANCODE_2},            {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4},            {6, SDL_SCANCODE_5},
    {7, SDL_SCANCODE_6},            {8, SDL_SCANCODE_7},
    {9, SDL_SCANCODE_8},            {10, SDL_SCANCODE_9},
    {11, SDL_SCANCODE_0},           {12, SDL_SCANCODE_MINUS},
    {13, SDL_SCANCODE_EQUALS},      {14, SDL_SCANCODE_BACKSPACE},
    {15, SDL_SCANCODE_TAB},         {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W},           {18, SDL_SCANCODE_E},
    {19, SDL_SCANCODE_R},           {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y},           {22, SDL_SCANCODE_U},
    {23, SDL_SCANCODE_I},           {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P},           {26, SDL_SCANCODE_LEFTBRACKET},
    {27, SDL_SCANCODE_RIGHTBRACKET}, {28, SDL_SCANCODE_RETURN},
    {29, SDL_SCANCODE_LCTRL},       {30, SDL_SCANCODE_A},
    {31, SDL_SCANCODE_S},           {32, SDL_SCANCODE_D},
    {33, SDL_SCANCODE_F},           {34, SDL_SCANCODE_G},
    {35, SDL_SCANCODE_H},           {36, SDL_SCANCODE_J},
    {37, SDL_SCANCODE_K},           {38, SDL_SCANCODE_L},
    {39, SDL_SCANCODE_SEMICOLON},   {40, SDL_SCANCODE_APOSTROPHE},
    {41, SDL_SCANCODE_GRAVE},       {42, SDL_SCANCODE_LSHIFT},
    {43, SDL_SCANCODE_BACKSLASH},   {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X},           {46, SDL_SCANCODE_C},
    {47, SDL_SCANCODE_V},           {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N},           {50, SDL_SCANCODE_M},
    {51, SDL_SCANCODE_COMMA},       {52, SDL_SCANCODE_PERIOD},
    {53, SDL_SCANCODE_SLASH},       {54, SDL_SCANCODE_RSHIFT},
    {55, SDL_SCANCODE_KP_MULTIPLY}, {56, SDL_SCANCODE_LALT},
    {57, SDL_SCANCODE_SPACE},       {58, SDL_SCANCODE_CAPSLOCK},
    {59, SDL_SCANCODE_F1},          {60, SDL_SCANCODE_F2},
    {61, SDL_SCANCODE_F3},          {62, SDL_SCANCODE_F4},
    {63, SDL_SCANCODE_F5},          {64, SDL_SCANCODE_F6},
    {65, SDL_SCANCODE_F7},          {66, SDL_SCANCODE_F8},
    {67, SDL_SCANCODE_F9},          {68, SDL_SCANCODE_F10},
    {69, SDL_SCANCODE_NUMLOCKCLEAR}, {70, SDL_SCANCODE_SCROLLLOCK},
    {71, SDL_SCANCODE_KP_7},        {72, SDL_SCANCODE_KP_8},
    {73, SDL_SCANCODE_KP_9},        {74, SDL_SCANCODE_KP_MINUS},
    {75, SDL_SCANCODE_KP_4},        {76, SDL_SCANCODE_KP_5},
    {77, SDL_SCANCODE_KP_6},        {78, SDL_SCANCODE_KP_PLUS},
    {79, SDL_SCANCODE_KP_1},        {80, SDL_SCANCODE_KP_2},
    {81, SDL_SCANCODE_KP_3},        {82, SDL_SCANCODE_KP_0},
    {83, SDL_SCANCODE_KP_PERIOD},   {86, SDL_SCANCODE_NONUSBACKSLASH},
    {87, SDL_SCANCODE_F11},         {88, SDL_SCANCODE_F12},
    {100, SDL_SCANCODE_F13},        {101, SDL_SCANCODE_F14},
    {102, SDL_SCANCODE_F15},        {112, SDL_SCANCODE_INTERNATIONAL2},
    {115, SDL_SCANCODE_INTERNATIONAL1}, {121, SDL_SCANCODE_INTERNATIONAL4},
    {123, SDL_SCANCODE_INTERNATIONAL5}, {125, SDL_SCANCODE_INTERNATIONAL3},
    {129, SDL_SCANCODE_AC_BACK},    {141, SDL_SCANCODE_KP_EQUALS},
    {144, SDL_SCANCODE_AUDIOPREV},  {153, SDL_SCANCODE_AUDIONEXT},
    {156, SDL_SCANCODE_KP_ENTER},   {157, SDL_SCANCODE_RCTRL},
    {160, SDL_SCANCODE_AUDIOMUTE},  {161, SDL_SCANCODE_CALCULATOR},
    {162, SDL_SCANCODE_AUDIOPLAY},  {164, SDL_SCANCODE_AUDIOSTOP},
    {174, SDL_SCANCODE_VOLUMEDOWN}, {176, SDL_SCANCODE_VOLUMEUP},
    {178, SDL_SCANCODE_AC_HOME},    {179, SDL_SCANCODE_KP_COMMA},
    {181, SDL_SCANCODE_KP_DIVIDE},  {183, SDL_SCANCODE_PRINTSCREEN},
    {184, SDL_SCANCODE_RALT},       {197, SDL_SCANCODE_PAUSE},
    {199, SDL_SCANCODE_HOME},       {200, SDL_SCANCODE_UP},
    {201, SDL_SCANCODE_PAGEUP},     {203, SDL_SCANCODE_LEFT},
    {205, SDL_SCANCODE_RIGHT},      {207, SDL_SCANCODE_END},
    {208, SDL_SCANCODE_DOWN},       {209, SDL_SCANCODE_PAGEDOWN},
    {210, SDL_SCANCODE_INSERT},     {211, SDL_SCANCODE_DELETE},
    {219, SDL_SCANCODE_LGUI},       {220, SDL_SCANCODE_RGUI},
    {221, SDL_SCANCODE_APPLICATION}, {222, SDL_SCANCODE_POWER},
    {223, SDL_SCANCODE_SLEEP},      {229, SDL_SCANCODE_AC_SEARCH},
    {230, SDL_SCANCODE_AC_BOOKMARKS}, {231, SDL_SCANCODE_AC_REFRESH},
    {232, SDL_SCANCODE_AC_STOP},    {233, SDL_SCANCODE_AC_FORWARD},
    {235, SDL_SCANCODE_COMPUTER},   {236, SDL_SCANCODE_MAIL},
    {237, SDL_SCANCODE_MEDIASELECT},
};


// Key number -> SDL scancode; SDL_SCANCODE_UNKNOWN for numbers no key reports.
struct KeyTable {
  // The empty braces zero every slot, and zero is SDL_SCANCODE_UNKNOWN, so any number missing from
  // KEY_MAP reads as no key.
  SDL_Scancode scancodes[KEY_NUMBER_COUNT] = {};
  KeyTable() {
    for (const KeyMapping& mapping : KEY_MAP) scancodes[mapping.keyNumber] = mapping.scancode;
  }
};

// The table is built once, on the first call, as a function-local static, and is shared by
// readKeyStates and keyCharacter.
const KeyTable& keyTable() {
  static const KeyTable table;
  return table;
}

// A JoystickHandle is the SDL_Joystick pointer that openJoystick returned, passed around opaquely.
SDL_Joystick* sdlJoystick(JoystickHandle joystick) { return static_cast<SDL_Joystick*>(joystick); }

// Counts button presses as SDL queues them, whoever takes the events afterwards.
int buttonPresses = 0;
// Set once the event watch is added. The watch is never removed, so it stays for the rest of the
// run.
bool buttonWatchInstalled = false;

// SDL calls this for each event as it enters the queue. Only button-down events count, so a click
// counts once, not twice. SDL ignores a watch's return value.
int SDLCALL countButtonPress(void*, SDL_Event* event) {
  if (event->type == SDL_MOUSEBUTTONDOWN) ++buttonPresses;
  return 1;
}

// Maps a hat position to hundredths of a degree, clockwise from up; for example, right-down gives
// 13500, that is 135 degrees. Centred, or any other bit combination, gives HAT_CENTRED.
uint32_t hatHundredths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return HAT_CENTRED;
  }
}

}  // namespace

// This is false before video is initialised, when no window has focus, or when another window has
// it.
bool hasKeyboardFocus(WindowHandle window) {
  return window && SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetKeyboardFocus() == static_cast<SDL_Window*>(window);
}

void readKeyStates(uint8_t states[KEY_NUMBER_COUNT]) {
  // Clearing first means unmapped keys, and every key when video is down, read as released.
  std::fill(states, states + KEY_NUMBER_COUNT, 0);
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // Pumping updates the array SDL_GetKeyboardState returns. Without it, the states would stay as
  // of the last pump.
  SDL_PumpEvents();
  int count = 0;
  const Uint8* keyboard = SDL_GetKeyboardState(&count);
  const KeyTable& table = keyTable();
  for (int key = 0; key < KEY_NUMBER_COUNT; ++key) {
    SDL_Scancode scancode = table.scancodes[key];
    // The check against count keeps a scancode outside SDL's array from being read. Pressed keys
    // get 0x80, the same mark readJoystick gives buttons.
    if (scancode != SDL_SCANCODE_UNKNOWN && scancode < count && keyboard[scancode]) states[key] = 0x80;
  }
}

// The result is 0 for numbers out of range, numbers with no scancode, keys that type nothing, and
// any call before video is initialised. The keycode comes from the current keyboard layout.
int keyCharacter(int keyNumber) {
  if (keyNumber < 0 || keyNumber >= KEY_NUMBER_COUNT || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  SDL_Scancode scancode = keyTable().scancodes[keyNumber];
  if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
  SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
  // The keypad's operator keys type their sign, whatever Num Lock says; its digits and point
  // count as the cursor keys they also are and type nothing.
  switch (key) {
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    default: break;
  }
  // Keys that type a character have its code point as keycode; the others carry a mask bit.
  if (key <= 0 || key > 255) return 0;
  SDL_Keymod modifiers = SDL_GetModState();
  // Shift and Caps Lock cancel out: either one alone gives upper case, and both together give
  // lower case.
  bool upper = ((modifiers & KMOD_SHIFT) != 0) != ((modifiers & KMOD_CAPS) != 0);
  // The Latin-1 lower-case letters are 0xE0 to 0xFE, apart from the division sign at 0xF7. Each
  // lies 32 above its capital, just as 'a' (97) lies above 'A' (65).
  bool latin1Lower = key >= 0xE0 && key <= 0xFE && key != 0xF7;
  if (upper && ((key >= 'a' && key <= 'z') || latin1Lower)) key -= 32;
  return static_cast<int>(key);
}

MouseReading readMouse() {
  MouseReading reading;
  // If video is down, the default-constructed reading is returned unchanged.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return reading;
  // Gathering the pending events brings SDL's mouse state up to date; they stay queued for
  // the window's pump.
  SDL_PumpEvents();
  Uint32 buttons = SDL_GetMouseState(&reading.x, &reading.y);
  // SDL resets the relative motion each time it is read. motionX and motionY therefore hold the
  // movement since the previous readMouse, or since the last switch in setRelativeMouseMode.
  SDL_GetRelativeMouseState(&reading.motionX, &reading.motionY);
  if (buttons & SDL_BUTTON_LMASK) reading.buttons |= MOUSE_LEFT;
  if (buttons & SDL_BUTTON_RMASK) reading.buttons |= MOUSE_RIGHT;
  if (buttons & SDL_BUTTON_MMASK) reading.buttons |= MOUSE_MIDDLE;
  return reading;
}

bool setRelativeMouseMode(bool on) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) return false;
  // The motion gathered before the switch belongs to the old mode.
  SDL_GetRelativeMouseState(nullptr, nullptr);
  return true;
}

void showCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void moveCursor(WindowHandle window, int x, int y) {
  if (window && SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
}

// Returns the presses since the previous call and resets the count. The watch is installed on the
// first call that finds the events subsystem up, so that call returns 0, and earlier presses are
// never seen.
int takeMouseButtonPresses() {
  if (!buttonWatchInstalled) {
    // With no events subsystem, no watch is installed, so a later call tries again.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
    SDL_AddEventWatch(countButtonPress, nullptr);
    buttonWatchInstalled = true;
  }
  int presses = buttonPresses;
  buttonPresses = 0;
  return presses;
}

bool openJoystickSystem() {
  // If the subsystem is already initialised, it is not initialised again.
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  // The runtime reads the devices itself; their events would only fill the window's queue.
  SDL_JoystickEventState(SDL_IGNORE);
  return true;
}

void closeJoystickSystem() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// Because joystick events are ignored, this call is what refreshes the values readJoystick reads,
// so it has to come first.
void updateJoysticks() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
}

int joystickDeviceCount() {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  int count = SDL_NumJoysticks();
  // SDL reports an error as a negative count; here that becomes 0.
  return count > 0 ? count : 0;
}

int64_t joystickDeviceId(int deviceIndex) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return -1;
  // A device index gives way to an instance id. An id stays the same while the device is attached,
  // whereas an index can shift when devices come and go.
  return SDL_JoystickGetDeviceInstanceID(deviceIndex);
}

JoystickHandle openJoystick(int deviceIndex) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
  return SDL_JoystickOpen(deviceIndex);
}

void closeJoystick(JoystickHandle joystick) {
  if (joystick && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickClose(sdlJoystick(joystick));
}

bool isJoystickAttached(JoystickHandle joystick) {
  return joystick && SDL_JoystickGetAttached(sdlJoystick(joystick));
}

std::string joystickName(JoystickHandle joystick) {
  const char* name = joystick ? SDL_JoystickName(sdlJoystick(joystick)) : nullptr;
  return name ? name : "";
}

std::string joystickModel(JoystickHandle joystick) {
  if (!joystick) return "";
  // SDL_JoystickGetGUIDString writes 32 hex digits plus the terminator.
  char text[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(sdlJoystick(joystick)), text, sizeof text);
  return text;
}

bool readJoystick(JoystickHandle joystick, JoystickReading* reading) {
  *reading = JoystickReading{};
  // For a null or detached joystick, the zeroed reading is left as it is and false is returned.
  if (!isJoystickAttached(joystick)) return false;
  SDL_Joystick* device = sdlJoystick(joystick);
  // Counts are clipped to the reading's arrays, and a negative count from SDL skips the loop.
  // Entries past the device's count stay zero.
  int axes = std::min(SDL_JoystickNumAxes(device), JOYSTICK_AXES);
  // Axis values are SDL's raw ones, from -32768 to 32767.
  for (int i = 0; i < axes; ++i) reading->axes[i] = SDL_JoystickGetAxis(device, i);
  int hats = std::min(SDL_JoystickNumHats(device), JOYSTICK_HATS);
  for (int i = 0; i < hats; ++i) reading->hats[i] = hatHundredths(SDL_JoystickGetHat(device, i));
  int buttons = std::min(SDL_JoystickNumButtons(device), JOYSTICK_BUTTONS);
  for (int i = 0; i < buttons; ++i) reading->buttons[i] = SDL_JoystickGetButton(device, i) ? 0x80 : 0;
  return true;
}

bool hasRumble(JoystickHandle joystick) {
  return isJoystickAttached(joystick) && SDL_JoystickHasRumble(sdlJoystick(joystick));
}

bool rumbleJoystick(JoystickHandle joystick, uint16_t strength, uint32_t durationMs) {
  if (!isJoystickAttached(joystick)) return false;
  // Both rumble motors get the same strength for durationMs.
  return SDL_JoystickRumble(sdlJoystick(joystick), strength, strength, durationMs) == 0;
}

}  // namespace vantrel::platform
