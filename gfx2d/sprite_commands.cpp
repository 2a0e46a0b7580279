// Sprite commands over the engine's texture store; files are resolved through the main
// archive, which keeps archive entries in memory.
#include "gfx2d/sprite_commands.h"

#include "core/errors.h"
#include "files/appended_archive.h"
#include "gfx2d/image_decoders.h"
#include "gfx2d/texture_store.h"

namespace vantrel {

namespace {

// The sprite key before the engine exists.
constexpr int INITIAL_SPRITE_KEY = 0x8000ff;

// Checks the range first, then deletes the old picture before loading. A load that fails or an
// empty name therefore leaves the sprite empty.
void loadSpriteFile(const StringValue& name, int n, bool normalMap) {
  clearError();
  if (!isProgramSprite(n)) {
    raiseError(ERR_OUT_OF_BOUNDS);
    return;
  }
  OpenGLVerivure* instance = engine();
  if (instance) deleteSprite(*instance, n);
  if (name.isEmpty()) return;
  char resolved[1024];
  // A missing engine also reports error 3, after the error was cleared above.
  if (!instance || !resolveFileName(mainArchive(), name.text(), resolved, true) ||
      !loadImageFile(*instance, n, resolved, instance->spriteKey, normalMap)) {
    raiseError(ERR_NO_SUCH_FILE);
  }
}

}  // namespace

void loadSprite(const StringValue& name, int n) { loadSpriteFile(name, n, false); }

void loadSpriteNormalMap(const StringValue& name, int n) { loadSpriteFile(name, n, true); }

void loadAnimatedSprite(const StringValue& name, int n, int frameWidth, int frameHeight) {
  loadSprite(name, n);
  setFrameSize(n, frameWidth, frameHeight);
}

void setFrameSize(int n, int frameWidth, int frameHeight) {
  OpenGLVerivure* instance = engine();
  if (!instance || !instance->spriteTable || !isSpriteNumber(n)) return;
  SpriteRecord& record = instance->spriteTable[n];
  // Only a sprite with a picture takes a frame size, so loadAnimatedSprite sets none after a
  // failed load. The values are stored truncated to 16 bits.
  if (record.width <= 0) return;
  record.frameWidth = static_cast<int16_t>(frameWidth);
  record.frameHeight = static_cast<int16_t>(frameHeight);
}

int spriteFromArray(const IntArray& pixels, int n, int width, int height) {
  OpenGLVerivure* instance = engine();
  if (!instance || !isProgramSprite(n)) return 0;
  // The product is taken in 64 bits, so large sides cannot overflow. This test comes before the
  // empty case, so 0 x 5 with an empty array deletes the sprite.
  if (static_cast<int64_t>(width) * height != pixels.count) return 0;
  // A picture of no pixels leaves the sprite empty, as every image of width or height 0 does.
  if (width < 1 || height < 1) {
    deleteSprite(*instance, n);
    return 0;
  }
  ImageBuffer image;
  if (!image.resize(width, height)) return 0;
  image.authoredAlpha = 1;
  for (int32_t i = 0; i < pixels.count; ++i) {
    uint32_t value = static_cast<uint32_t>(pixels.elements[i]);
    uint8_t* out = image.pixels + static_cast<int64_t>(i) * 4;
    // Byte c comes from bits 8c to 8c + 7, so 0x11223344 gives red 0x44, green 0x33, blue 0x22 and
    // alpha 0x11.
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(value >> (8 * c));
  }
  return setSpriteImage(*instance, n, image, false) ? 1 : 0;
}

bool loadImageToArray(const StringValue& name, int& width, int& height, IntArray& pixels) {
  char resolved[1024];
  if (!resolveFileName(mainArchive(), name.text(), resolved, true)) {
    raiseError(ERR_NO_SUCH_FILE);
    return false;
  }
  OpenGLVerivure* instance = engine();
  ImageBuffer image;
  // Before the engine exists the initial key is used. A decode failure returns false without
  // raising an error.
  if (!decodeSpriteImage(resolved, instance ? instance->spriteKey : INITIAL_SPRITE_KEY, image)) {
    return false;
  }
  width = image.width;
  height = image.height;
  dimension(pixels, width * height);
  for (int32_t i = 0; i < pixels.count; ++i) {
    const uint8_t* in = image.pixels + static_cast<int64_t>(i) * 4;
    // Packs the bytes in the reverse of spriteFromArray's order, so the array round-trips.
    pixels.elements[i] = static_cast<int32_t>(static_cast<uint32_t>(in[0]) | uint32_t{in[1]} << 8 |
                                              uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24);
  }
  return true;
}

void setTransparentColour(int colour) {
  OpenGLVerivure* instance = engine();
  // Without an engine the colour is dropped, not kept for later.
  if (!instance) return;
  instance->spriteKey = colour;
  instance->fontKey = colour;
}

void getSpriteSize(int n, int& width, int& height) {
  // Zeroed first, so an unknown sprite or a missing engine reports 0 x 0.
  width = height = 0;
  if (OpenGLVerivure* instance = engine()) spriteSize(*instance, n, width, height);
}

void getSpriteSize(int n, double& width, double& height) {
  int w = 0, h = 0;
  getSpriteSize(n, w, h);
  width = w;
  height = h;
}

int freeSpriteNumber() {
  OpenGLVerivure* instance = engine();
  return instance ? highestFreeSprite(*instance) : -1;
}

}  // namespace vantrel
