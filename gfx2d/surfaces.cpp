// Off-screen surfaces on EXT framebuffer objects, the back-buffer fallback without them, and
// the read-back of a sprite's texture.
#include "gfx2d/surfaces.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "gfx2d/framebuffers.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/texture_store.h"
#include "platform/gl_context.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"
#include "window/screen_orientation.h"

namespace vantrel {

namespace {

// Indexed by surface number; a record whose sprite is negative has no picture to draw into, and
// previousBinding is -1 whenever its framebuffer is not bound.
SurfaceRecord surfaces[SURFACE_COUNT];
// The sprite record keeps sizes in 16 bits.
constexpr int MAX_SURFACE_SIDE = 16384;

// The fallback draws the surface in the top-left corner of the back buffer. What it covers
// of the window is kept in a texture of its own (not a sprite number, so no program sprite is
// taken or overwritten) and put back unchanged when the surface ends.
struct Fallback {
  // True only from startFallback until endFallback or endSurface; surfaceFallbackActive reports
  // it.
  bool active = false;
  int orientation = 0;         // the program's orientation, restored at the end
  // The GL texture name is kept from one fallback surface to the next and handed back to
  // prepareEmptyTexture, and it is deleted only in releaseSurfaces.
  uint32_t coveredTexture = 0;
  int coveredWidth = 0;        // window area kept, from the top-left corner
  int coveredHeight = 0;
  // The power-of-two sizes of coveredTexture, used to turn the covered size into texture
  // coordinates.
  int coveredTextureWidth = 0;
  int coveredTextureHeight = 0;
} fallback;

// The line holds at most 127 characters; both values go to the format, so a format with one %d
// ignores b.
void logLine(const char* format, int a, int b = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  appendToLog(line);
}

// The smallest power of two that is at least 2 and at least value.
int surfaceTextureSize(int value) {
  // For example, a value of 300 doubles 2, 4 and so on up to 512, and a value of 0 or 1 gives 2.
  int size = 2;
  while (size < value) size *= 2;
  return size;
}

// Drops every pending GL error, so that the next glGetError speaks of the next call only.
void drainGlErrors() {
  // Bounded at 32 reads so that the loop ends even if errors keep coming.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Draws the lower-left width x height texels of texture 1:1 onto the window area (0, 0)
// to (width, height), exactly as stored (alpha included). With skipTransparent, texels of
// alpha 0 leave the window as it is. Needs the whole-window viewport at orientation 0; every
// GL state it touches is put back.
void copyTextureToWindow(uint32_t texture, int width, int height, int textureWidth, int textureHeight,
                         bool skipTransparent) {
  // The texture filters are put back by hand below, because the texture bound inside this push is
  // not the one whose state was saved.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  const GlExtensions& gl = glExtensions();
  // Unit 1 is switched off so that only unit 0 textures the quad; this step is skipped when the
  // multitexture entry point is absent.
  if (gl.glActiveTextureARB) {
    gl.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    gl.glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_LIGHTING, GL_FOG, GL_CULL_FACE,
                            GL_SCISSOR_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_COLOR_LOGIC_OP}) {
    glDisable(capability);
  }
  if (skipTransparent) {
    glEnable(GL_ALPHA_TEST);
    // GL_GREATER with 0 passes any texel with a nonzero alpha, so only fully transparent texels
    // are dropped.
    glAlphaFunc(GL_GREATER, 0.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  // Nearest filtering keeps the 1:1 copy exact, where linear filtering could blend neighbouring
  // texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL_REPLACE with a white colour writes the texel's colour and alpha unchanged.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  // For example, a width of 300 in a 512-wide texture gives u = 0.586, so only the stored texels
  // are sampled.
  const float u = static_cast<float>(width) / textureWidth;
  const float v = static_cast<float>(height) / textureHeight;
  glBegin(GL_QUADS);
  // Window y runs down while texel rows run up from the bottom, the way glCopyTexSubImage2D stores
  // them, so the top edge takes v and the bottom edge takes 0.
  glTexCoord2f(0, v);
  glVertex2i(0, 0);
  glTexCoord2f(0, 0);
  glVertex2i(0, height);
  glTexCoord2f(u, 0);
  glVertex2i(width, height);
  glTexCoord2f(u, v);
  glVertex2i(width, 0);
  glEnd();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glPopAttrib();
  // The binding changed without the state cache, so the cache is told.
  noteTextureChange();
}

// Fills the window area (0, 0, width, height) with colour (r, g, b, a in 0-1), whatever the
// blending and the masks.
void fillWindowArea(const OpenGLVerivure& engine, int width, int height, float r, float g, float b, float a) {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT);
  glEnable(GL_SCISSOR_TEST);
  // Scissor y counts from the window's bottom; for example, a screen height of 600 and an area
  // height of 256 give y 344, the top-left corner.
  glScissor(0, engine.screenHeight - height, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(r, g, b, a);
  // glClear ignores blending, and the mask was opened just above, so the fill lands whatever the
  // program set.
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
}

void startFallback(OpenGLVerivure& engine, int s) {
  const SpriteRecord& sprite = engine.spriteTable[surfaces[s].sprite];
  fallback.orientation = engine.orientation;
  // With no render target and orientation 0, setWindowViewport gives the plain whole-window
  // viewport that copyTextureToWindow needs.
  engine.renderTarget = -1;
  engine.orientation = 0;
  setWindowViewport(&engine, 0, 0, 0, 0);
  int drawWidth = 0, drawHeight = 0;
  drawableSize(engine, drawWidth, drawHeight);
  // Everything the surface's viewport can reach (its texture size) is kept.
  fallback.coveredWidth = std::min<int>(sprite.textureWidth, drawWidth);
  fallback.coveredHeight = std::min<int>(sprite.textureHeight, drawHeight);
  fallback.coveredTextureWidth = surfaceTextureSize(fallback.coveredWidth);
  fallback.coveredTextureHeight = surfaceTextureSize(fallback.coveredHeight);
  // When nothing can be kept, the covered size becomes 0, so the fill below clears nothing and
  // endFallback puts nothing back.
  if (fallback.coveredWidth > 0 && fallback.coveredHeight > 0 &&
      prepareEmptyTexture(&fallback.coveredTexture, fallback.coveredTextureWidth, fallback.coveredTextureHeight,
                          true, false)) {
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glReadBuffer(GL_BACK);
    // The source y is counted from the bottom, so screenHeight minus coveredHeight is the bottom
    // edge of the top-left area.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, engine.screenHeight - fallback.coveredHeight,
                        fallback.coveredWidth, fallback.coveredHeight);
    glPopAttrib();
  } else {
    fallback.coveredWidth = fallback.coveredHeight = 0;
  }
  // The area starts as the surface's picture: the sprite key with alpha 0 where the picture
  // is transparent, so that a grab without alpha bits finds the transparency again.
  const int key = engine.spriteKey;
  // spriteKey holds red in the low byte, then green, then blue; -1 means no key and gives black.
  const float r = key == -1 ? 0 : (key & 0xff) / 255.0f;
  const float g = key == -1 ? 0 : ((key >> 8) & 0xff) / 255.0f;
  const float b = key == -1 ? 0 : ((key >> 16) & 0xff) / 255.0f;
  fillWindowArea(engine, fallback.coveredWidth, fallback.coveredHeight, r, g, b, 0);
  // The sprite's own picture goes over the key fill with the alpha test, so its transparent texels
  // keep the key colour with alpha 0.
  copyTextureToWindow(sprite.texture, sprite.width, sprite.height, sprite.textureWidth, sprite.textureHeight, true);
  fallback.active = true;
  // The target is set only after the window-viewport work, so that setSurfaceViewport takes its
  // fallback branch.
  engine.renderTarget = s;
  setSurfaceViewport(engine, 0, 0, sprite.width, sprite.height);
}

void endFallback(OpenGLVerivure& engine, const SurfaceRecord& record) {
  // The whole-window viewport comes back first, so the picture is read from the window's top-left
  // area and the covered area is drawn back 1:1.
  setWindowViewport(&engine, 0, 0, 0, 0);
  if (record.sprite >= 0) {
    const SpriteRecord& sprite = engine.spriteTable[record.sprite];
    if (sprite.texture && sprite.width > 0 && sprite.height > 0) {
      // What was drawn in the back buffer becomes the sprite's picture, which is the surface's
      // result.
      copyScreenToTexture(engine, 0, 0, sprite.width, sprite.height, sprite.texture, sprite.textureWidth,
                          sprite.textureHeight);
    }
  }
  // The kept window area goes back without the alpha test, covering both the key fill and the
  // drawing.
  if (fallback.coveredWidth > 0 && fallback.coveredHeight > 0) {
    copyTextureToWindow(fallback.coveredTexture, fallback.coveredWidth, fallback.coveredHeight,
                        fallback.coveredTextureWidth, fallback.coveredTextureHeight, false);
  }
  engine.orientation = fallback.orientation;
  fallback.active = false;
}

}  // namespace

SurfaceRecord& surfaceRecord(int s) { return surfaces[s]; }

bool bindFramebuffer(SurfaceRecord& record) {
  const GlExtensions& gl = glExtensions();
  if (!gl.framebuffersSupported || !gl.glBindFramebufferEXT) return false;
  // A second bind would overwrite the saved binding, and the unbind could then no longer return to
  // it.
  if (record.previousBinding != -1) {
    appendToLog("Trying to rebind the same FBO again. Need to end first\n");
    return false;
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
  // Remembered so that the unbind returns to whatever was bound before, which may be another
  // framebuffer.
  record.previousBinding = previous;
  gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, record.framebuffer);
  return true;
}

void unbindFramebuffer(SurfaceRecord& record) {
  const GlExtensions& gl = glExtensions();
  // A record that is not bound is left alone, so the unbind may be called more than once.
  if (record.previousBinding == -1) return;
  if (gl.glBindFramebufferEXT) gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, record.previousBinding);
  record.previousBinding = -1;
}

void releaseSurface(SurfaceRecord& record) {
  const GlExtensions& gl = glExtensions();
  // The GL objects are deleted only while a context exists; without one, the record is only reset.
  if (platform::hasGlContext()) {
    unbindFramebuffer(record);
    if (record.framebuffer && gl.glDeleteFramebuffersEXT) gl.glDeleteFramebuffersEXT(1, &record.framebuffer);
    if (record.depthBuffer && gl.glDeleteRenderbuffersEXT) gl.glDeleteRenderbuffersEXT(1, &record.depthBuffer);
  }
  record = SurfaceRecord();
}

bool makeFramebuffer(SurfaceRecord& record, int width, int height, uint32_t texture, bool depth) {
  const GlExtensions& gl = glExtensions();
  // Whatever the record held is released first, so a record can be made again in place.
  releaseSurface(record);
  if (width < 1 || height < 1) {
    logLine("can't create FBO for neg dims %dx%d\n", width, height);
    return false;
  }
  if (!gl.framebuffersSupported || !gl.glGenFramebuffersEXT || !gl.glBindFramebufferEXT ||
      !gl.glGenRenderbuffersEXT || !gl.glBindRenderbufferEXT || !gl.glRenderbufferStorageEXT ||
      !gl.glCheckFramebufferStatusEXT || !gl.glFramebufferTexture2DEXT || !gl.glFramebufferRenderbufferEXT ||
      !gl.glDeleteFramebuffersEXT || !gl.glDeleteRenderbuffersEXT || !platform::hasGlContext()) {
    return false;
  }
  GLuint framebuffer = 0;
  gl.glGenFramebuffersEXT(1, &framebuffer);
  if (!framebuffer) {
    appendToLog("glGenFramebuffersExt failed\n");
    return false;
  }
  record.framebuffer = framebuffer;
  // Bound so that the attachments below go to this framebuffer.
  if (!bindFramebuffer(record)) {
    releaseSurface(record);
    return false;
  }
  if (depth) {
    GLuint renderbuffer = 0;
    gl.glGenRenderbuffersEXT(1, &renderbuffer);
    if (!renderbuffer) {
      appendToLog("glGenRenderbuffersExt failed\n");
      releaseSurface(record);
      return false;
    }
    record.depthBuffer = renderbuffer;
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderbuffer);
    // Older errors are drained so that the check after the storage call is about that call alone.
    drainGlErrors();
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
    // The depth formats are tried 24, then 32, then 16 bits, each time the last one is rejected;
    // the 16-bit result is not checked here, and the completeness check below decides.
    if (glGetError() == GL_INVALID_ENUM) {
      appendToLog("depth 24 failed, try 32\n");
      gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, width, height);
      if (glGetError() == GL_INVALID_ENUM) {
        appendToLog("depth 32 failed, try 16\n");
        gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
      }
    }
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
  }
  // The colour attachment is level 0 of the caller's texture, so drawing lands in that texture
  // directly.
  gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  const GLenum status = gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    logLine("glBindRenderbufferExt failed %x\n", static_cast<int>(status));
    releaseSurface(record);
    return false;
  }
  // The previous binding comes back; useSurface binds the framebuffer again when drawing starts.
  unbindFramebuffer(record);
  record.width = width;
  record.height = height;
  return true;
}

bool surfaceFallbackActive() { return fallback.active; }

bool setSurfaceViewport(OpenGLVerivure& engine, int x, int y, int w, int h) {
  const int s = engine.renderTarget;
  // False when no surface is current, when it has no sprite, or when there is no context;
  // resetSurfaceViewport then uses the window viewport.
  if (!isSurfaceNumber(s) || surfaces[s].sprite < 0 || !platform::hasGlContext()) return false;
  const SpriteRecord& sprite = engine.spriteTable[surfaces[s].sprite];
  if (fallback.active) {
    // The picture sits in the window's top-left corner at orientation 0.
    if (w <= 0 || h <= 0) {
      x = y = 0;
      // The texture size is the most that startFallback could have kept of the window.
      w = sprite.textureWidth;
      h = sprite.textureHeight;
    }
    setWindowViewport(&engine, x, y, w, h);
    return true;
  }
  if (w <= 0 || h <= 0) {
    x = y = 0;
    w = surfaces[s].width;
    h = surfaces[s].height;
  }
  // GL viewport y counts up from the picture's bottom; for example, a height of 300 with h 100 and
  // y 50 gives 150, so the viewport's top edge sits 50 rows below the picture's top.
  glViewport(x, viewportCorner(static_cast<long long>(sprite.height) - h - y), w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The projection puts the origin at the top left, y running down, one unit per pixel.
  glOrtho(0, w, h, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  noteModelViewChange();
  engine.viewportX = x;
  engine.viewportY = y;
  engine.viewportWidth = w;
  engine.viewportHeight = h;
  return true;
}

void resetSurfaceViewport(OpenGLVerivure& engine) {
  if (!setSurfaceViewport(engine, 0, 0, 0, 0)) setWindowViewport(&engine, 0, 0, 0, 0);
}

void endSurface(OpenGLVerivure& engine) {
  const int s = engine.renderTarget;
  // GL work happens only with a current surface and a context, but the state below is reset either
  // way: the target is -1 and the viewport is the whole window.
  if (isSurfaceNumber(s) && platform::hasGlContext()) {
    if (fallback.active) {
      endFallback(engine, surfaces[s]);
    } else {
      unbindFramebuffer(surfaces[s]);
    }
  }
  fallback.active = false;
  engine.renderTarget = -1;
  setWholeViewport(&engine);
}

void endSurfaceDrawing() {
  OpenGLVerivure* instance = drawingEngine();
  if (instance && instance->renderTarget != -1) endSurface(*instance);
}

void releaseSurfaces(OpenGLVerivure& engine) {
  // The current surface is ended first, so that the fallback restores the window and the
  // framebuffer binding is undone before the records are wiped.
  if (platform::hasGlContext() && engine.renderTarget != -1 && engine.window) endSurface(engine);
  for (SurfaceRecord& record : surfaces) releaseSurface(record);
  if (fallback.coveredTexture && platform::hasGlContext()) glDeleteTextures(1, &fallback.coveredTexture);
  noteTextureChange();
  fallback = Fallback();
  engine.renderTarget = -1;
}

bool readSpritePixels(OpenGLVerivure& engine, int n, ImageBuffer& image) {
  if (!isSpriteNumber(n) || !engine.spriteTable || !platform::hasGlContext()) return false;
  const SpriteRecord& sprite = engine.spriteTable[n];
  if (sprite.width < 1 || sprite.height < 1 || !sprite.texture) return false;
  // The image is sized before any GL work, so a failed allocation leaves no framebuffer behind.
  if (!image.resize(sprite.width, sprite.height)) return false;
  SurfaceRecord temporary;
  if (!makeFramebuffer(temporary, sprite.textureWidth, sprite.textureHeight, sprite.texture, false)) return false;
  if (!bindFramebuffer(temporary)) {
    releaseSurface(temporary);
    return false;
  }
  // The pack state is pushed and set to tight rows, so each row fills exactly width * 4 bytes of
  // the image.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  // The picture sits in the texture's lower-left corner, the origin of glReadPixels.
  glReadPixels(0, 0, sprite.width, sprite.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
  glPopClientAttrib();
  unbindFramebuffer(temporary);
  releaseSurface(temporary);
  // GL rows run from the bottom; the image's from the top.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  std::vector<uint8_t> row(rowBytes);
  // For an odd height, the middle row stays in place; a height of 1 swaps nothing.
  for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(row.data(), image.pixel(0, top), rowBytes);
    std::memcpy(image.pixel(0, top), image.pixel(0, bottom), rowBytes);
    std::memcpy(image.pixel(0, bottom), row.data(), rowBytes);
  }
  return true;
}

void createSurface(int s, int n, int width, int height) {
  OpenGLVerivure* engine = drawingEngine();
  if (!engine || !isSurfaceNumber(s) || !isProgramSprite(n)) return;
  // The current surface is ended first, so its framebuffer is not bound and no fallback is running
  // while its texture is replaced.
  if (engine->renderTarget == s) endSurface(*engine);
  SurfaceRecord& record = surfaces[s];
  SpriteRecord& sprite = engine->spriteTable[n];
  // A side outside 1-16384 removes both the sprite and the surface; the log line is written only
  // for sides below 1.
  if (width < 1 || height < 1 || width > MAX_SURFACE_SIDE || height > MAX_SURFACE_SIDE) {
    deleteSprite(*engine, n);
    releaseSurface(record);
    if (width < 1 || height < 1) logLine("can't create FBO for neg dims %dx%d\n", width, height);
    return;
  }
  // For example, 300x200 gives a 512x256 texture, with uMax 300/512 = 0.586 and vMax 200/256 =
  // 0.781.
  const int textureWidth = surfaceTextureSize(width);
  const int textureHeight = surfaceTextureSize(height);
  dropAlphaMask(*engine, n);
  // Sprite bindings are dropped before and after the texture is remade, so that no cached binding
  // outlives the change.
  unbindSprites(*engine);
  // A mipmapped copy of the old picture would no longer match, so it is deleted.
  if (sprite.mipTexture) glDeleteTextures(1, &sprite.mipTexture);
  sprite.mipTexture = 0;
  // A texture of the same size is reused and cleared.
  if (!prepareEmptyTexture(&sprite.texture, textureWidth, textureHeight, false, true)) {
    deleteSprite(*engine, n);
    releaseSurface(record);
    return;
  }
  sprite.textureWidth = static_cast<int16_t>(textureWidth);
  sprite.textureHeight = static_cast<int16_t>(textureHeight);
  sprite.width = static_cast<int16_t>(width);
  sprite.height = static_cast<int16_t>(height);
  sprite.uMax = static_cast<float>(width) / textureWidth;
  sprite.vMax = static_cast<float>(height) / textureHeight;
  sprite.frameWidth = sprite.frameHeight = 0;
  // The result is not checked: useSurface falls back to the back buffer whenever the record has no
  // framebuffer or it cannot be bound.
  makeFramebuffer(record, textureWidth, textureHeight, sprite.texture, true);
  // The sprite is set even when the framebuffer failed, which is what lets the fallback serve this
  // surface.
  record.sprite = n;
  unbindSprites(*engine);
}

void useSurface(int s) {
  OpenGLVerivure* engine = drawingEngine();
  if (!engine) return;
  if (s < 0) {
    endSurface(*engine);
    return;
  }
  if (!isSurfaceNumber(s) || surfaces[s].sprite < 0) return;
  const int n = surfaces[s].sprite;
  const SpriteRecord& sprite = engine->spriteTable[n];
  if (sprite.width < 1 || sprite.height < 1 || !sprite.texture) return;
  // The previous surface ends first, so its binding or its covered window area is restored before
  // this one starts.
  if (engine->renderTarget != -1) endSurface(*engine);
  // Set before the viewport call, which reads renderTarget.
  engine->renderTarget = s;
  if (surfaces[s].framebuffer && bindFramebuffer(surfaces[s])) {
    setSurfaceViewport(*engine, 0, 0, sprite.width, sprite.height);
  } else {
    startFallback(*engine, s);
  }
  dropAlphaMask(*engine, n);
}

int spriteToArray(IntArray& pixels, int n) {
  OpenGLVerivure* engine = drawingEngine();
  if (!engine) return 0;
  ImageBuffer image;
  if (!readSpritePixels(*engine, n, image)) return 0;
  // The array is sized only after a successful read, so every failure above leaves it untouched.
  dimension(pixels, image.width * image.height);
  const uint8_t* p = image.pixels;
  for (int i = 0; i < image.width * image.height; ++i, p += 4) {
    // For example, the bytes 255, 0, 0, 255 (opaque red) give 0xFF0000FF, which is negative as an
    // int32.
    pixels.elements[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  return 1;
}

}  // namespace vantrel
