// Sprite textures: upload with power-of-two padding, normal maps and mipmaps, binding on the
// two texture units, and the image loaders behind the sprite commands.
#include "gfx2d/texture_store.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "gfx2d/image_decoders.h"
#include "gfx2d/texture_conversions.h"
#include "platform/gl_context.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// The record format keeps sizes in 16 bits, so a texture side must stay at most 16384.
constexpr int MAX_SPRITE_SIDE = 16384;

// Stored by bindSprite before its GL-context check, so boundSprite reports the request even when
// nothing was bound; -1 while texturing is off.
int boundSpriteNumber = -1;

// A given nameTable wins and is indexed by n directly; otherwise an invalid number or a missing
// sprite table yields 0, GL's default texture.
uint32_t textureNameOf(const OpenGLVerivure& engine, int n, bool mip, const uint32_t* nameTable) {
  if (nameTable) return nameTable[n];
  if (!isSpriteNumber(n) || !engine.spriteTable) return 0;
  const SpriteRecord& record = engine.spriteTable[n];
  return mip ? record.mipTexture : record.texture;
}

// The repeat wrap applies to the texture object just bound, on whichever unit the caller selected
// beforehand.
void bindOnCurrentUnit(uint32_t name) {
  glEnableCached(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Replaces any earlier mipmapped texture and changes the caller's buffer in place, squaring it and
// then shrinking it level by level until a level 1 pixel wide has been uploaded.
void uploadMipChain(ImageBuffer& texture, uint32_t* mipNameSlot) {
  if (*mipNameSlot) glDeleteTextures(1, mipNameSlot);
  GLuint name = 0;
  glGenTextures(1, &name);
  *mipNameSlot = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  squareForMipmaps(texture);
  for (int level = 0;; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, texture.pixels);
    if (texture.width == 1) break;
    shrinkToNextMipLevel(texture);
  }
}

}  // namespace

OpenGLVerivure* drawingEngine() {
  OpenGLVerivure* instance = engine();
  if (!instance || !instance->window || !instance->spriteTable || !platform::hasGlContext()) {
    return nullptr;
  }
  return instance;
}

// The slot is nulled after delete[] so a second call deletes nothing.
void dropAlphaMask(OpenGLVerivure& engine, int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= engine.alphaMasks.size()) return;
  delete[] engine.alphaMasks[n];
  engine.alphaMasks[n] = nullptr;
}

// Without a GL context the record is still emptied, its texture names cleared but not deleted; the
// bindSprite(-1, -1) before deletion also sets boundSprite to -1.
void deleteSprite(OpenGLVerivure& engine, int n) {
  if (!isSpriteNumber(n) || !engine.spriteTable) return;
  dropAlphaMask(engine, n);
  SpriteRecord& record = engine.spriteTable[n];
  if (platform::hasGlContext()) {
    bindSprite(engine, -1, -1, false);
    if (record.texture) glDeleteTextures(1, &record.texture);
    if (record.mipTexture) glDeleteTextures(1, &record.mipTexture);
    noteTextureChange();
  }
  record = emptySpriteRecord();
}

// w or h 0 reach the image's edge: a 100-pixel-wide image with x 20 gives w 80. Any failure before
// glGenTextures leaves *nameSlot unchanged.
bool uploadImage(const ImageBuffer& image, int x, int y, int w, int h, uint32_t* nameSlot,
                 uint32_t* mipNameSlot, bool normalMap, bool nearest) {
  if (!platform::hasGlContext()) return false;
  if (w == 0) w = image.width - x;
  if (h == 0) h = image.height - y;
  if (w < 1 || h < 1) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w > maxSize) w = maxSize;
  if (h > maxSize) h = maxSize;
  if (w < 1 || h < 1) return false;

  ImageBuffer texture;
  if (!buildTextureBuffer(image, x, y, w, h, textureSizeFor(w), textureSizeFor(h), texture)) {
    return false;
  }
  if (normalMap && !convertToNormalMap(texture)) return false;
  // Unpack state is reset so the buffer reads as tightly packed rows from its start; RGBA8 rows
  // are whole multiples of 4 bytes, so alignment 4 adds no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  GLuint name = *nameSlot;
  if (name) {
    // The old texture goes; binding its name again makes a fresh one under the same name.
    glDeleteTextures(1, &name);
  } else {
    glGenTextures(1, &name);
  }
  *nameSlot = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Only level 0 exists in this texture, so the minifying filter cannot be a mipmap one, which
  // would leave the texture incomplete.
  GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texture.pixels);
  // Must follow the main upload, since uploadMipChain squares and shrinks this same buffer.
  if (mipNameSlot) uploadMipChain(texture, mipNameSlot);
  noteTextureChange();
  return true;
}

// powerOfTwo keeps positive values with one set bit: 256 & 255 is 0 and passes, 96 & 95 is 64 and
// fails, and 0 fails the first test.
bool prepareEmptyTexture(uint32_t* nameSlot, int textureWidth, int textureHeight, bool nearest, bool cleared,
                         bool opaque) {
  if (!platform::hasGlContext()) return false;
  auto powerOfTwo = [](int value) { return value > 0 && (value & (value - 1)) == 0; };
  if (!powerOfTwo(textureWidth) || !powerOfTwo(textureHeight)) return false;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (textureWidth > maxSize || textureHeight > maxSize) return false;
  const GLint internalFormat = opaque ? GL_RGB8 : GL_RGBA8;
  GLuint name = *nameSlot;
  bool reused = false;
  // A live texture is kept only when level 0 has exactly the requested width, height and internal
  // format; it is bound here, a new one further down.
  if (name && glIsTexture(name)) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    reused = width == textureWidth && height == textureHeight && format == internalFormat;
  }
  if (!reused) {
    if (name) glDeleteTextures(1, &name);
    name = 0;
    glGenTextures(1, &name);
    // The old texture is already deleted at this point, so the slot is zeroed rather than left
    // holding a dead name.
    if (!name) {
      *nameSlot = 0;
      return false;
    }
    *nameSlot = name;
    glBindTexture(GL_TEXTURE_2D, name);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  noteTextureChange();
  if (reused && !cleared) return true;
  std::vector<uint8_t> zeros;
  // Four bytes per texel, counted in size_t: 256 x 128 gives 131072 bytes; without cleared the
  // vector stays empty.
  if (cleared) zeros.assign(static_cast<std::size_t>(textureWidth) * textureHeight * 4, 0);
  // Saving the client pixel-store state keeps the caller's unpack settings in place after the
  // upload.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // A kept texture reaches this only with cleared, so the zeros overwrite it without reallocating;
  // for RGB8 the alpha bytes are dropped.
  if (reused) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, textureWidth, textureHeight, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  } else {
    // A null pointer allocates the storage with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 cleared ? zeros.data() : nullptr);
  }
  glPopClientAttrib();
  return true;
}

// Emptying the sprite first means each later false return leaves it empty. uMax and vMax are the
// used share of the padded texture: a 100-pixel side in 128 texels gives 0.78125.
bool setSpriteImage(OpenGLVerivure& engine, int n, const ImageBuffer& image, bool normalMap) {
  if (!isSpriteNumber(n) || !engine.spriteTable) return false;
  deleteSprite(engine, n);
  if (image.width < 1 || image.height < 1) return false;
  if (image.width > MAX_SPRITE_SIDE || image.height > MAX_SPRITE_SIDE) return false;
  SpriteRecord& record = engine.spriteTable[n];
  const bool font = n >= FIRST_FONT_SPRITE;
  if (!uploadImage(image, 0, 0, 0, 0, &record.texture, font ? nullptr : &record.mipTexture,
                   normalMap, font)) {
    deleteSprite(engine, n);
    return false;
  }
  record.width = static_cast<int16_t>(image.width);
  record.height = static_cast<int16_t>(image.height);
  record.textureWidth = static_cast<int16_t>(textureSizeFor(image.width));
  record.textureHeight = static_cast<int16_t>(textureSizeFor(image.height));
  record.uMax = static_cast<float>(record.width) / record.textureWidth;
  record.vMax = static_cast<float>(record.height) / record.textureHeight;
  return true;
}

// n is not checked here; deleting first leaves the sprite empty also when decoding fails.
bool loadImageFile(OpenGLVerivure& engine, int n, const char* name, int key, bool normalMap) {
  deleteSprite(engine, n);
  ImageBuffer image;
  if (!decodeSpriteImage(name, key, image)) return false;
  return setSpriteImage(engine, n, image, normalMap);
}

// With multitexturing, bindSprite(e, 3, 7, false) puts 7 on unit 0 and 3 on unit 1; with a alone,
// unit 1 is switched off only if the cache shows it on. Without the extension b is ignored.
void bindSprite(OpenGLVerivure& engine, int a, int b, bool mip, const uint32_t* nameTable) {
  boundSpriteNumber = a;
  if (!platform::hasGlContext()) return;
  noteTextureChange();
  const GlExtensions& gl = glExtensions();
  if (gl.glActiveTextureARB) {
    // Units and texturing go through the state cache: every switch of the active unit makes
    // the GL flush the vertices it gathers between draws, so unit 1 is only selected when its
    // texture or its texturing has to change.
    if (a >= 0 && b >= 0) {
      glActiveTextureCached(GL_TEXTURE1_ARB);
      bindOnCurrentUnit(textureNameOf(engine, a, mip, nameTable));
    } else if (glStateCache().texturing[1] != 0) {
      glActiveTextureCached(GL_TEXTURE1_ARB);
      glDisableCached(GL_TEXTURE_2D);
    }
    // Every multitexture path ends with unit 0 active, which secondTextureUnitOff reads back from
    // the cache.
    glActiveTextureCached(GL_TEXTURE0_ARB);
    if (a < 0) {
      glDisableCached(GL_TEXTURE_2D);
    } else {
      bindOnCurrentUnit(textureNameOf(engine, b >= 0 ? b : a, mip, nameTable));
    }
  } else if (a < 0) {
    glDisableCached(GL_TEXTURE_2D);
    glEnableCached(GL_COLOR_MATERIAL);
  } else {
    bindOnCurrentUnit(textureNameOf(engine, a, mip, nameTable));
  }
}

int boundSprite() { return boundSpriteNumber; }

// Without the extension there is only one unit, so the answer is true.
bool secondTextureUnitOff() {
  if (!glExtensions().glActiveTextureARB) return true;
  const GlStateCache& cache = glStateCache();
  return cache.activeTextureUnit == 0 && cache.texturing[1] == 0;
}

void unbindSprites(OpenGLVerivure& engine) { bindSprite(engine, -1, -1, false); }

void spriteSize(const OpenGLVerivure& engine, int n, int& width, int& height) {
  width = height = 0;
  if (!isSpriteNumber(n) || !engine.spriteTable) return;
  width = engine.spriteTable[n].width;
  height = engine.spriteTable[n].height;
}

// Font slots lie above LAST_PROGRAM_SPRITE and are never returned; width 0 counts as free, since
// setSpriteImage stores widths of at least 1.
int highestFreeSprite(const OpenGLVerivure& engine) {
  if (!engine.spriteTable) return -1;
  for (int n = LAST_PROGRAM_SPRITE; n >= 0; --n) {
    if (engine.spriteTable[n].width == 0) return n;
  }
  return -1;
}

// Uses the global engine and needs no GL context, only a sprite table.
uint32_t spriteTextureName(int n) {
  OpenGLVerivure* instance = engine();
  if (!instance || !instance->spriteTable || !isSpriteNumber(n)) return 0;
  return instance->spriteTable[n].texture;
}

}  // namespace vantrel
