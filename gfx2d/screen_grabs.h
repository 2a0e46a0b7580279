// Copying the drawn frame into textures: a screen rectangle in program coordinates (turned by
// the orientation) into a sprite's texture, on the GPU when no turn and no key are involved.
#pragma once

#include <cstdint>

#include "window/engine.h"

namespace vantrel {

// The frame buffer's alpha bits, read from the GL on first use.
int framebufferAlphaBits();
// Tests force the path of a frame buffer without alpha (0); -1 reads the GL again.
void setFramebufferAlphaBits(int bits);

// The part of the screen that can be drawn and read: the screen size within the window's
// client area.
void drawableSize(const OpenGLVerivure& engine, int& width, int& height);

// The window pixel (top-left origin) that shows the program's pixel (x, y) under the
// engine's orientation, the inverse of how 2D drawing is turned.
void windowPixelOf(const OpenGLVerivure& engine, int x, int y, int& windowX, int& windowY);

// Copies the program's screen rectangle (x, y, w, h) into the lower-left w x h texels of
// texture (textureWidth x textureHeight), top row highest, as sprites are laid out. Window
// pixels outside the drawable become transparent black. With alpha bits and orientation 0
// the frame buffer's alpha is copied; otherwise pixels showing the sprite key are given
// alpha 0 and all others 255. GL pack state is left as found.
void copyScreenToTexture(OpenGLVerivure& engine, int x, int y, int w, int h, uint32_t texture, int textureWidth,
                         int textureHeight);

// grabSprite on an engine with a context: sprite n becomes the screen rectangle.
void grabSpriteOn(OpenGLVerivure& engine, int n, int x, int y, int w, int h);

// The tile side for a screen grab of width x height: the power of two from 128 up that covers
// the larger side, at most the GL's texture limit.
int screenTileSize(int width, int height, int limit);
// Copies the whole screen as the program sees it (turned with the orientation) into large
// image slot (0-7) in tiles of screenTileSize. Tiles of that size already in the slot are
// reused and only their pixels change. The tiles keep no alpha: a picture of the screen is
// opaque. False (slot untouched) for a slot out of range or a screen that needs more than
// 8 x 8 tiles; false with the slot released when a tile cannot be made.
bool grabToLargeImage(OpenGLVerivure& engine, int slot);

}  // namespace vantrel
