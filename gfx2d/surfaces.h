// Off-screen surfaces: drawing into a sprite instead of the window, and a sprite's pixels
// read back into an int array.
#pragma once

#include "core/array_value.h"

namespace vantrel {

// Makes surface s (0-31) draw into sprite n (0-65503): the sprite gets an empty (transparent
// black) picture of width x height. Numbers out of range are ignored.
void createSurface(int s, int n, int width, int height);
// Draws into surface s from now on (the 2D viewport covers its picture); s < 0 goes back to
// the window. Every present goes back to the window as well. A number above 31, or a
// surface that was never created, is ignored.
void useSurface(int s);
// Sprite n's pixels, one element per pixel, red in the lowest byte, then green, blue, alpha;
// rows from the top; the array gets width x height elements. 1 on success; 0 (array untouched)
// for an empty sprite or when the picture cannot be read.
int spriteToArray(IntArray& pixels, int n);

}  // namespace vantrel
