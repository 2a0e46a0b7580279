// Joysticks: the ten slots, their state reads with the orientation turn and the hat
// directions, the simple rumble.
#include "input/joysticks.h"

#include <algorithm>
#include <cmath>

#include "window/screen_orientation.h"
#include "platform/input_devices.h"
#include "window/engine.h"

namespace vantrel {

namespace {

enum Axis { AXIS_X, AXIS_Y, AXIS_Z, AXIS_RX, AXIS_RY, AXIS_RZ };

// Checks only against the ten slots, not against joystickCount, so an index past the count simply
// reads as an empty slot.
bool isSlotIndex(int index) { return index >= 0 && index < JOYSTICK_LIMIT; }

// The state of a slot; a slot without a device (never used, or unplugged) reads centred and
// released.
platform::JoystickReading readSlot(const InputState& input, int index) {
  platform::JoystickReading reading;
  if (isSlotIndex(index) && input.joysticks[index].device) {
    platform::readJoystick(input.joysticks[index].device, &reading);
  }
  return reading;
}

// A command's read: the device is asked afresh, so a program waiting on a stick or a button
// without presenting frames sees it change.
platform::JoystickReading readJoystickAt(int index) {
  const InputState* input = inputState();
  if (!input) return platform::JoystickReading{};
  // The platform state is refreshed only when the slot holds a device, so an empty or out-of-range
  // index costs no device update.
  if (isSlotIndex(index) && input->joysticks[index].device) platform::updateJoysticks();
  return readSlot(*input, index);
}

// The raw value is divided by 32767 and then clamped, so -32768 gives -1.00003, which becomes -1;
// 16384 gives about 0.5.
double scaleAxis(double value) { return std::clamp(value / 32767.0, -1.0, 1.0); }

int currentOrientation() {
  OpenGLVerivure* e = engine();
  // Without an engine the orientation is 0, and the stick pairs come back unturned.
  return e ? e->orientation : 0;
}

// Axis pair (a, b) of a joystick, turned like the screen; first = true for a, false for b.
double turnedAxis(int index, Axis a, Axis b, bool first) {
  // Both axes of the pair come from one reading so they match. They are turned before scaling, so
  // the clamp applies to the turned values.
  platform::JoystickReading reading = readJoystickAt(index);
  double x = reading.axes[a], y = reading.axes[b];
  turnDirection(currentOrientation(), x, y);
  return scaleAxis(first ? x : y);
}

double plainAxis(int index, Axis axis) { return scaleAxis(readJoystickAt(index).axes[axis]); }

// A re-plugged device first gets back the free slot whose kept model matches, then the next
// never-used slot, then any free slot; -1 when all ten hold devices. Example: slots 0–2 are used
// and slot 1 is unplugged with model "A". A new "A" device gets slot 1; a "B" device gets slot 3.
int pickFreeSlot(const InputState& input, const std::string& model) {
  for (int i = 0; i < input.joystickCount; ++i) {
    if (!input.joysticks[i].device && input.joysticks[i].model == model) return i;
  }
  if (input.joystickCount < JOYSTICK_LIMIT) return input.joystickCount;
  for (int i = 0; i < JOYSTICK_LIMIT; ++i) {
    if (!input.joysticks[i].device) return i;
  }
  return -1;
}

bool isOpen(const InputState& input, int64_t deviceId) {
  for (int i = 0; i < input.joystickCount; ++i) {
    if (input.joysticks[i].device && input.joysticks[i].deviceId == deviceId) return true;
  }
  return false;
}

void openNewDevices(InputState& input) {
  int devices = platform::joystickDeviceCount();
  for (int device = 0; device < devices; ++device) {
    int64_t id = platform::joystickDeviceId(device);
    // A device with no id, or one already open in some slot, is skipped.
    if (id < 0 || isOpen(input, id)) continue;
    platform::JoystickHandle handle = platform::openJoystick(device);
    if (!handle) continue;
    int slot = pickFreeSlot(input, platform::joystickModel(handle));
    // No slot frees up during this loop, so the remaining devices are not tried; they are picked
    // up on a later refresh.
    if (slot < 0) {
      platform::closeJoystick(handle);
      return;
    }
    JoystickSlot& entry = input.joysticks[slot];
    entry.device = handle;
    entry.deviceId = id;
    entry.model = platform::joystickModel(handle);
    entry.name = platform::joystickName(handle).c_str();
    // The count is the highest used slot plus one and never shrinks on unplug, so slot numbers
    // stay stable.
    input.joystickCount = std::max(input.joystickCount, slot + 1);
  }
}

// Only the first hat is read, and unlike the sticks it is not turned with the orientation.
int hatValue(int index) { return static_cast<int>(readJoystickAt(index).hats[0]); }

}  // namespace

void openAttachedJoysticks(InputState& input) {
  platform::updateJoysticks();
  openNewDevices(input);
}

void refreshJoysticks(InputState& input) {
  platform::updateJoysticks();
  for (JoystickSlot& slot : input.joysticks) {
    // The slot keeps its model and name when its device is unplugged, which is what lets
    // pickFreeSlot give a re-plugged pad its old number.
    if (slot.device && !platform::isJoystickAttached(slot.device)) {
      platform::closeJoystick(slot.device);
      slot.device = nullptr;
      slot.deviceId = -1;
    }
  }
  openNewDevices(input);
}

void closeJoysticks(InputState& input) {
  for (JoystickSlot& slot : input.joysticks) {
    platform::closeJoystick(slot.device);
    // Resetting the slot also forgets the model, so after a close no device is matched back to its
    // old number.
    slot = JoystickSlot{};
  }
  input.joystickCount = 0;
}

bool anyJoystickActive(const InputState& input, int orientation) {
  // This reads the last state through readSlot without updating the devices, so it depends on an
  // earlier refresh. A scaled 0.1 equals a raw value beyond about 3277; Z is not turned.
  for (int index = input.joystickCount - 1; index >= 0; --index) {
    platform::JoystickReading reading = readSlot(input, index);
    for (uint8_t button : reading.buttons) {
      if (button & 0x80) return true;
    }
    double x = reading.axes[AXIS_X], y = reading.axes[AXIS_Y];
    turnDirection(orientation, x, y);
    for (double axis : {x, y, static_cast<double>(reading.axes[AXIS_Z])}) {
      if (std::fabs(scaleAxis(axis)) > 0.1) return true;
    }
    if (reading.hats[0] != platform::HAT_CENTRED) return true;
  }
  return false;
}

int joystickCount() {
  const InputState* input = inputState();
  return input ? input->joystickCount : 0;
}

StringValue joystickName(int index) {
  const InputState* input = inputState();
  // A slot inside the count whose device is unplugged still returns its kept name.
  if (!input || index < 0 || index >= input->joystickCount) return StringValue();
  return input->joysticks[index].name;
}

double joyX(int index) { return turnedAxis(index, AXIS_X, AXIS_Y, true); }
double joyY(int index) { return turnedAxis(index, AXIS_X, AXIS_Y, false); }
double joyZ(int index) { return plainAxis(index, AXIS_Z); }
double joyRX(int index) { return turnedAxis(index, AXIS_RX, AXIS_RY, true); }
double joyRY(int index) { return turnedAxis(index, AXIS_RX, AXIS_RY, false); }
double joyRZ(int index) { return plainAxis(index, AXIS_RZ); }

int joyPovX(int index) {
  switch (hatValue(index)) {
    case 4500: case 9000: case 13500: return 1;
    case 22500: case 27000: case 31500: return -1;
    default: return 0;
  }
}

int joyPovY(int index) {
  switch (hatValue(index)) {
    case 0: case 4500: case 31500: return -1;
    case 13500: case 18000: case 22500: return 1;
    default: return 0;
  }
}

int joyButton(int index, int button) {
  if (button < 0 || button >= JOYSTICK_BUTTON_COUNT) return 0;
  // The joystick index is checked in readSlot. The raw button byte is returned, so a pressed
  // button may read as 128 rather than 1.
  return readJoystickAt(index).buttons[button];
}

void joystickState(int& x, int& y, int& button1, int& button2) {
  platform::JoystickReading reading = readJoystickAt(0);
  // Integer division means only raw values beyond ±30000 give ±1: 29999 gives 0, -32768 gives -1.
  // Only joystick 0 is read, and it is unturned.
  x = reading.axes[AXIS_X] / 30000;
  y = reading.axes[AXIS_Y] / 30000;
  button1 = reading.buttons[0];
  button2 = reading.buttons[1];
}

void joystickState(double& x, double& y, double& button1, double& button2) {
  int ix, iy, b1, b2;
  joystickState(ix, iy, b1, b2);
  x = ix;
  y = iy;
  button1 = b1;
  button2 = b2;
}

void joyRumble(int index, int duration, double x, double y) {
  const InputState* input = inputState();
  if (!input || !isSlotIndex(index)) return;
  void* device = input->joysticks[index].device;
  if (!platform::hasRumble(device)) return;
  // NaN counts as no push.
  x = std::isnan(x) ? 0.0 : std::clamp(x, -1.0, 1.0);
  y = std::isnan(y) ? 0.0 : std::clamp(y, -1.0, 1.0);
  // Half the squared length, in ten-thousandths, scaled to 16 bits. With x = y = 1 the magnitude
  // is 10000 and the strength 65535; with x = 1, y = 0 it is 5000 and 32767; with x = 0.5 it is
  // 1250 and 8191.
  int magnitude = static_cast<int>((x * x + y * y) * 10000 * 0.5);
  auto strength = static_cast<uint16_t>(magnitude * 65535 / 10000);
  // A new push replaces the running one; one that lasts no time stops it (for the device a
  // duration of 0 would mean "until told otherwise").
  if (duration <= 0) strength = 0;
  platform::rumbleJoystick(device, strength, static_cast<uint32_t>(std::max(duration, 0)));
}

}  // namespace vantrel
