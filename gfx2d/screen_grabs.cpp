// Grabs of the drawn frame into textures: the GPU copy for the unturned screen with alpha,
// the read-back with the orientation turns and the sprite key otherwise.
#include "gfx2d/screen_grabs.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "gfx2d/large_images.h"
#include "gfx2d/texture_conversions.h"
#include "gfx2d/texture_store.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"
#include "window/screen_orientation.h"

namespace vantrel {

namespace {

// -1 means the alpha bits have not been read yet. framebufferAlphaBits fills it once a GL context
// exists, and setFramebufferAlphaBits can force it or reset it.
int alphaBitsSeen = -1;
// Reused by every read-back grab: the pixels read and the texture built from them.
std::vector<uint8_t> grabPixels;
std::vector<uint8_t> grabTexture;

// The sprite record keeps sizes in 16 bits.
constexpr int MAX_GRAB_SIDE = 16384;

// How the sprite key looks in the frame buffer: black for key 0; otherwise the key is drawn
// at window pixel (4, 4) from the bottom, read back, and the pixel restored. False when the
// key is off or the window is too small to hold the probe.
bool keyLook(const OpenGLVerivure& engine, int drawWidth, int drawHeight, uint8_t look[3]) {
  const int key = engine.spriteKey;
  if (key == -1) return false;
  if (key == 0) {
    look[0] = look[1] = look[2] = 0;
    return true;
  }
  if (drawWidth < 5 || drawHeight < 5) return false;
  uint8_t before[4] = {}, probe[4] = {};
  // The probe pixel's current RGBA is saved so that it can be cleared back to the same value after
  // the key has been drawn there.
  glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, before);
  // Restores the clear colour, the colour mask, the scissor box and the scissor enable that the
  // probe changes.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(4, 4, 1, 1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The key splits into red, green and blue bytes; for example 0x00FF00 clears to (0, 1, 0).
  // Reading the pixel back gives the key as the frame buffer stores it, which may differ from the
  // exact bytes, so later comparisons use that value.
  glClearColor((key & 0xff) / 255.0f, ((key >> 8) & 0xff) / 255.0f, ((key >> 16) & 0xff) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, probe);
  // Clearing the same single scissored pixel to its saved value undoes the probe before the caller
  // reads the rectangle, so the grab never sees the key pixel.
  glClearColor(before[0] / 255.0f, before[1] / 255.0f, before[2] / 255.0f, before[3] / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  look[0] = probe[0];
  look[1] = probe[1];
  look[2] = probe[2];
  return true;
}

// Reads from the back buffer unless a framebuffer object is the read target.
void readFromWindowBuffer() {
  GLint framebuffer = 0;
  if (glExtensions().framebuffersSupported) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  // Without a bound framebuffer object, reads come from the back buffer: the frame being drawn,
  // not the one last shown.
  if (framebuffer == 0) glReadBuffer(GL_BACK);
}

// Reads the clamped window rectangle once, then places each program pixel into the texture.
// Program row j goes to texture row h - 1 - j, and pixels that fall outside the drawable stay at
// zero.
void readBackIntoTexture(OpenGLVerivure& engine, int x, int y, int w, int h, uint32_t texture, int textureWidth,
                         int textureHeight, int drawWidth, int drawHeight, int alphaBits) {
  // The window rectangle that shows the program's rectangle, clamped to the drawable.
  int corners[2][2];
  // A turn can swap or mirror the rectangle's corners, so min and max rebuild the window rectangle
  // from them.
  windowPixelOf(engine, x, y, corners[0][0], corners[0][1]);
  windowPixelOf(engine, x + w - 1, y + h - 1, corners[1][0], corners[1][1]);
  const int left = std::max(0, std::min(corners[0][0], corners[1][0]));
  const int top = std::max(0, std::min(corners[0][1], corners[1][1]));
  const int right = std::min(drawWidth - 1, std::max(corners[0][0], corners[1][0]));
  const int bottom = std::min(drawHeight - 1, std::max(corners[0][1], corners[1][1]));
  // Zero or less when the rectangle lies wholly outside the drawable; then nothing is read and the
  // whole grab stays transparent black.
  const int readWidth = right - left + 1;
  const int readHeight = bottom - top + 1;
  uint8_t look[3] = {};
  // The key probe runs only when the frame buffer has no alpha, and only once per grab.
  const bool keyed = alphaBits == 0 && keyLook(engine, drawWidth, drawHeight, look);
  if (readWidth > 0 && readHeight > 0) {
    grabPixels.resize(static_cast<std::size_t>(readWidth) * readHeight * 4);
    // GL rows count from the bottom, so window row bottom becomes GL row screenHeight - 1 - bottom
    // (bottom 479 of 480 gives 0). Row 0 of grabPixels is therefore window row bottom.
    glReadPixels(left, engine.screenHeight - 1 - bottom, readWidth, readHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 grabPixels.data());
  }
  // Zeroing the whole texture also leaves the padding outside the w x h block transparent black.
  grabTexture.assign(static_cast<std::size_t>(textureWidth) * textureHeight * 4, 0);
  // Along a program row the window pixel moves by a fixed step, whatever the orientation.
  int stepX = 0, stepY = 0;
  windowPixelOf(engine, 1, 0, stepX, stepY);
  int originX = 0, originY = 0;
  windowPixelOf(engine, 0, 0, originX, originY);
  stepX -= originX;
  stepY -= originY;
  for (int j = 0; j < h; ++j) {
    // Texture rows grow upward, so with h = 3 program row 0 lands in row 2, the top of the block.
    uint8_t* target = &grabTexture[static_cast<std::size_t>(h - 1 - j) * textureWidth * 4];
    int windowX = 0, windowY = 0;
    windowPixelOf(engine, x, y + j, windowX, windowY);
    for (int i = 0; i < w; ++i, target += 4, windowX += stepX, windowY += stepY) {
      // A skipped pixel keeps its zero texel; the loop header still advances target and the window
      // position.
      if (windowX < left || windowX > right || windowY < top || windowY > bottom) continue;
      const uint8_t* source =
          &grabPixels[(static_cast<std::size_t>(bottom - windowY) * readWidth + (windowX - left)) * 4];
      target[0] = source[0];
      target[1] = source[1];
      target[2] = source[2];
      if (alphaBits > 0) {
        target[3] = source[3];
      } else {
        // Only red, green and blue are compared with the probed key, because the frame buffer has
        // no alpha here.
        const bool key = keyed && source[0] == look[0] && source[1] == look[1] && source[2] == look[2];
        target[3] = key ? 0 : 255;
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  // The buffer is tightly packed RGBA, which is 4 bytes per pixel, so alignment 4 never adds row
  // padding; the caller's glPopClientAttrib restores the unpack state.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                  grabTexture.data());
}

}  // namespace

int framebufferAlphaBits() {
  // Before any context exists the cache stays -1 and the function returns 0, so a later call still
  // reads the real value.
  if (alphaBitsSeen < 0 && platform::hasGlContext()) {
    GLint bits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &bits);
    alphaBitsSeen = bits;
  }
  return std::max(alphaBitsSeen, 0);
}

// Any negative value resets to -1, so the next framebufferAlphaBits call queries the GL again.
void setFramebufferAlphaBits(int bits) { alphaBitsSeen = bits < 0 ? -1 : bits; }

void drawableSize(const OpenGLVerivure& engine, int& width, int& height) {
  width = engine.screenWidth;
  height = engine.screenHeight;
  if (!engine.window) return;
  int clientWidth = 0, clientHeight = 0;
  platform::windowClientSize(engine.window, &clientWidth, &clientHeight);
  // A client size of 0 or less is ignored and the screen size is kept.
  if (clientWidth > 0) width = std::min(width, clientWidth);
  if (clientHeight > 0) height = std::min(height, clientHeight);
}

void windowPixelOf(const OpenGLVerivure& engine, int x, int y, int& windowX, int& windowY) {
  const ScreenPoint p = toWindowPoint(engine.orientation, x, y, engine.screenWidth, engine.screenHeight);
  windowX = p.x;
  windowY = p.y;
}

void copyScreenToTexture(OpenGLVerivure& engine, int x, int y, int w, int h, uint32_t texture, int textureWidth,
                         int textureHeight) {
  // An empty rectangle, one larger than the texture, or no context leaves the texture untouched.
  if (w < 1 || h < 1 || w > textureWidth || h > textureHeight || !platform::hasGlContext()) return;
  int drawWidth = 0, drawHeight = 0;
  drawableSize(engine, drawWidth, drawHeight);
  const int alphaBits = framebufferAlphaBits();
  // The pixel-mode and pixel-store pushes restore the read buffer and the pack and unpack settings
  // changed below.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  readFromWindowBuffer();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  const bool inside = x >= 0 && y >= 0 && x + w <= drawWidth && y + h <= drawHeight;
  // The GPU copy needs alpha (so no key pass is needed), no turn, and a rectangle wholly inside
  // the drawable; program and window pixels coincide only then.
  if (alphaBits > 0 && engine.orientation == 0 && inside) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // The source's bottom GL row is screenHeight - y - h; for example 480 - 10 - 20 = 450. The
    // copy is bottom-up into texel (0, 0), so the top row ends highest.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, engine.screenHeight - y - h, w, h);
  } else {
    readBackIntoTexture(engine, x, y, w, h, texture, textureWidth, textureHeight, drawWidth, drawHeight, alphaBits);
  }
  glPopClientAttrib();
  glPopAttrib();
  noteTextureChange();
}

void grabSpriteOn(OpenGLVerivure& engine, int n, int x, int y, int w, int h) {
  if (!isProgramSprite(n) || !engine.spriteTable) return;
  SpriteRecord& sprite = engine.spriteTable[n];
  // The frame size and alpha mask are dropped before anything else, so even a deleting or failed
  // grab leaves no cells or mask.
  sprite.frameWidth = sprite.frameHeight = 0;
  dropAlphaMask(engine, n);
  if (w <= 0 || h <= 0) {
    deleteSprite(engine, n);
    return;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // The side is limited by the GL texture limit and by 16384, which fits the 16-bit record fields.
  w = std::min({w, static_cast<int>(maxSize), MAX_GRAB_SIDE});
  h = std::min({h, static_cast<int>(maxSize), MAX_GRAB_SIDE});
  const int textureWidth = textureSizeFor(w);
  const int textureHeight = textureSizeFor(h);
  unbindSprites(engine);
  if (sprite.mipTexture) glDeleteTextures(1, &sprite.mipTexture);
  sprite.mipTexture = 0;
  // A texture of the same size is reused; only its pixels change.
  const bool sameSize = sprite.texture && sprite.textureWidth == textureWidth && sprite.textureHeight == textureHeight;
  if (!sameSize && !prepareEmptyTexture(&sprite.texture, textureWidth, textureHeight, false, false)) {
    deleteSprite(engine, n);
    return;
  }
  sprite.textureWidth = static_cast<int16_t>(textureWidth);
  sprite.textureHeight = static_cast<int16_t>(textureHeight);
  sprite.width = static_cast<int16_t>(w);
  sprite.height = static_cast<int16_t>(h);
  // uMax and vMax give the used fraction of the texture; 100 pixels in 128 gives 0.78125.
  sprite.uMax = static_cast<float>(w) / textureWidth;
  sprite.vMax = static_cast<float>(h) / textureHeight;
  copyScreenToTexture(engine, x, y, w, h, sprite.texture, textureWidth, textureHeight);
  unbindSprites(engine);
}

int screenTileSize(int width, int height, int limit) {
  int tile = 128;
  while (tile < std::max(width, height) && tile < limit) tile *= 2;
  return std::min(tile, limit);
}

bool grabToLargeImage(OpenGLVerivure& engine, int slot) {
  if (!isLargeImageSlot(slot) || !platform::hasGlContext()) return false;
  const bool turned = engine.orientation == 1 || engine.orientation == 3;
  const int width = turned ? engine.screenHeight : engine.screenWidth;
  const int height = turned ? engine.screenWidth : engine.screenHeight;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (width < 1 || height < 1 || limit < 1) return false;
  const int t = screenTileSize(width, height, limit);
  const int columns = (width + t - 1) / t;
  const int rows = (height + t - 1) / t;
  // Tiles that are too small for the screen can need more columns than a slot holds; for example
  // 1920 wide with a limit of 128 needs 15 columns.
  if (columns > LARGE_IMAGE_TILES || rows > LARGE_IMAGE_TILES) return false;
  LargeImage& image = largeImage(slot);
  // Tiles outside the new grid go; the others are kept when their size is right.
  for (int column = 0; column < LARGE_IMAGE_TILES; ++column) {
    for (int row = 0; row < LARGE_IMAGE_TILES; ++row) {
      if (column < columns && row < rows) continue;
      uint32_t& tile = image.tiles[column][row];
      if (tile) glDeleteTextures(1, &tile);
      tile = 0;
      image.textureWidth[column][row] = image.textureHeight[column][row] = 0;
      image.imageWidth[column][row] = image.imageHeight[column][row] = 0;
    }
  }
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      uint32_t& tile = image.tiles[column][row];
      if (!prepareEmptyTexture(&tile, t, t, false, false, true)) {
        // One failed tile releases the whole slot rather than keeping a partial grid.
        releaseLargeImage(engine, slot);
        return false;
      }
      const int left = column * t, top = row * t;
      // Edge tiles hold only what is left: 800 wide with t = 512 gives 288 in column 1, while the
      // texture stays t x t.
      const int pictureWidth = std::min(t, width - left);
      const int pictureHeight = std::min(t, height - top);
      copyScreenToTexture(engine, left, top, pictureWidth, pictureHeight, tile, t, t);
      image.textureWidth[column][row] = image.textureHeight[column][row] = static_cast<int16_t>(t);
      image.imageWidth[column][row] = static_cast<int16_t>(pictureWidth);
      image.imageHeight[column][row] = static_cast<int16_t>(pictureHeight);
    }
  }
  // The grid size is set only after every tile has been filled.
  image.tilesX = static_cast<uint8_t>(columns);
  image.tilesY = static_cast<uint8_t>(rows);
  unbindSprites(engine);
  return true;
}

}  // namespace vantrel
