// The joystick table of the input object: devices opened into up to ten numbered slots, kept
// in step with devices plugged in and out.
#pragma once

#include "input/input_state.h"

namespace vantrel {

// Opens every attached device into a free slot (start-up).
void openAttachedJoysticks(InputState& input);
// Reads the devices; an unplugged device's slot is emptied (it reads centred and released),
// a new device takes a free slot without renumbering the others.
void refreshJoysticks(InputState& input);
void closeJoysticks(InputState& input);
// Any button down, an X, Y or Z axis beyond 0.1 or a hat pressed, on any joystick.
bool anyJoystickActive(const InputState& input, int orientation);

}  // namespace vantrel
