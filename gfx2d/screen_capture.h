// Screen capture: parts of the drawn frame (the back buffer before it is presented) copied
// into sprites.
#pragma once

namespace vantrel {

// Copies the screen rectangle with its top-left corner at (x, y), in program coordinates
// (turned with the orientation), into sprite n (0-65503), which keeps no animation cells.
// Width or height 0 or less deletes the sprite. Parts outside the window become transparent
// black. Where the frame buffer has no alpha, pixels of the sprite key's colour become
// transparent. Always 1.
int grabSprite(int n, int x, int y, int width, int height);

}  // namespace vantrel
