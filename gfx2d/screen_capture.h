// Screen capture and image saving: parts of the drawn frame (the back buffer before it is
// presented) copied into sprites, and sprites or the screen written to PNG, JPEG or bitmap
// files.
#pragma once

#include "core/string_value.h"

namespace vantrel {

// Copies the screen rectangle with its top-left corner at (x, y), in program coordinates
// (turned with the orientation), into sprite n (0-65503), which keeps no animation cells.
// Width or height 0 or less deletes the sprite. Parts outside the window become transparent
// black. Where the frame buffer has no alpha, pixels of the sprite key's colour become
// transparent. Always 1.
int grabSprite(int n, int x, int y, int width, int height);

// The format follows the name: PNG when it ends in ".png" (any case, at least 5 characters),
// else JPEG (quality 80) when it ends in "jpg" (any case, no dot needed), else a 24-bit
// bitmap in which pixels that are not opaque take the default sprite key (255, 0, 128). The
// file is replaced only once it is written whole: a failed save leaves an existing file as it
// was. Both commands clear the error first and set error 3 when they fail.

// Writes sprite n's picture. Fails for an empty sprite or when it cannot be read back.
bool saveSprite(int n, const StringValue& name);
// Writes the screen as the program sees it (turned with the orientation), fully opaque.
bool saveScreen(const StringValue& name);

}  // namespace vantrel
