// The 2D drawing state over the engine's fields and the GL: viewport, orientation, blending,
// alpha test, clear colour, pixel read-back and the size queries.
#include "gfx2d/drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "gfx2d/framebuffers.h"
#include "gfx2d/large_images.h"
#include "gfx2d/texture_store.h"
#include "window/engine.h"
#include "window/frame_loop.h"
#include "window/gl_state_cache.h"
#include "window/screen_orientation.h"

namespace vantrel {

namespace {

// Runs the frame loop's shadow-pass hook only when one is installed; setViewport and
// setOrientation call this before they touch the viewport.
void endShadowPass() {
  if (frameHooks().endShadowPass) frameHooks().endShadowPass();
}

// Orientations 1 and 3 swap the sides, so an 800 x 600 window is reported as 600 x 800.
bool quarterTurned(const OpenGLVerivure& e) { return e.orientation == 1 || e.orientation == 3; }

// The sprite whose texture the current off-screen surface draws into; null while the window
// is the target.
const SpriteRecord* surfaceSprite(const OpenGLVerivure& e) {
  // renderTarget holds a surface number while a surface is the target; any value outside 0-31
  // means the window.
  const int s = e.renderTarget;
  if (!isSurfaceNumber(s) || !e.spriteTable) return nullptr;
  const int n = surfaceRecord(s).sprite;
  return isSpriteNumber(n) ? &e.spriteTable[n] : nullptr;
}

}  // namespace

void setViewport(int x, int y, int w, int h) {
  endShadowPass();
  OpenGLVerivure* e = drawingEngine();
  // setSurfaceViewport returns false while the window is the target, and only then is the window
  // viewport set; without a drawing engine nothing changes.
  if (e && !setSurfaceViewport(*e, x, y, w, h)) setWindowViewport(e, x, y, w, h);
}

void getViewport(int& x, int& y, int& w, int& h) {
  // All four come back 0 when there is no engine.
  x = y = w = h = 0;
  if (const OpenGLVerivure* e = engine()) {
    x = e->viewportX;
    y = e->viewportY;
    w = e->viewportWidth;
    h = e->viewportHeight;
  }
}

void getViewport(double& x, double& y, double& w, double& h) {
  int ix, iy, iw, ih;
  getViewport(ix, iy, iw, ih);
  x = ix, y = iy, w = iw, h = ih;
}

void setOrientation(int n) {
  OpenGLVerivure* e = engine();
  if (!e) return;
  // Out-of-range turns are clamped (5 becomes 3, -1 becomes 0); the orientation is stored even
  // without a drawing engine, but the viewport is reset only with one.
  e->orientation = std::clamp(n, 0, 3);
  endShadowPass();
  if (drawingEngine()) setWholeViewport(e);
}

int getOrientation() {
  const OpenGLVerivure* e = engine();
  return e ? e->orientation : 0;
}

void getScreenSize(int& width, int& height) {
  width = height = 0;
  const OpenGLVerivure* e = engine();
  if (!e) return;
  // While a surface is the target its picture size is reported, not the turned window size.
  if (const SpriteRecord* surface = surfaceSprite(*e)) {
    width = surface->width;
    height = surface->height;
  } else {
    width = quarterTurned(*e) ? e->screenHeight : e->screenWidth;
    height = quarterTurned(*e) ? e->screenWidth : e->screenHeight;
  }
}

void getScreenSize(double& width, double& height) {
  int w, h;
  getScreenSize(w, h);
  width = w, height = h;
}

void getDesktopSize(int& width, int& height) {
  width = desktopScreenWidth();
  height = desktopScreenHeight();
}

void getDesktopSize(double& width, double& height) {
  width = desktopScreenWidth();
  height = desktopScreenHeight();
}

void setAlphaMode(double a) {
  OpenGLVerivure* e = drawingEngine();
  if (!e) return;
  const float value = static_cast<float>(a);
  if (value > 0) {
    glEnableCached(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  } else if (value < 0) {
    glEnableCached(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisableCached(GL_BLEND);
  }
  // NaN counts as opaque.
  const float strength = value == 0 || value != value ? 1.0f : std::min(std::fabs(value), 1.0f);
  e->alphaMode = strength;
  glColor4f(1, 1, 1, strength);
}

void setAlphaTest(double t) {
  OpenGLVerivure* e = drawingEngine();
  // t != t is true only for NaN, which leaves the test unchanged.
  if (!e || t != t) return;
  if (t >= 1) {
    glDisableCached(GL_ALPHA_TEST);
    return;
  }
  glEnableCached(GL_ALPHA_TEST);
  e->alphaTestRef = static_cast<float>(t);
  setGlAlphaReference(e->alphaTestRef);
}

void setClearColour(int colour) {
  OpenGLVerivure* e = engine();
  if (!e) return;
  // -1 only stops the per-frame clear; the GL clear colour stays as it was.
  if (colour == -1) {
    e->clearEachFrame = 0;
    return;
  }
  e->clearEachFrame = 1;
  if (!drawingEngine()) return;
  // Bytes are red low, blue high: 255 + 128 * 256 gives red 1.0, green about 0.502 and blue 0.
  glClearColor((colour & 0xff) / 255.0f, ((colour >> 8) & 0xff) / 255.0f, ((colour >> 16) & 0xff) / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void clearScreen(int colour) {
  if (OpenGLVerivure* e = engine()) releaseLargeImage(*e, 0);
  setClearColour(colour);
}

int getPixel(int x, int y) {
  OpenGLVerivure* e = drawingEngine();
  if (!e) return 0;
  int readX, readY;
  const SpriteRecord* surface = surfaceSprite(*e);
  // Under the fallback the surface is drawn in the back buffer, so the window branch below maps
  // the point.
  if (surface && !surfaceFallbackActive()) {
    // The surface's framebuffer is bound: its picture's top row is row height - 1.
    if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return 0;
    readX = x;
    // GL rows count from the bottom: on a 64-high surface y = 0 reads row 63.
    readY = surface->height - y - 1;
  } else {
    // The window, also while a surface is drawn into the back buffer in its place.
    const int W = e->screenWidth, H = e->screenHeight;
    const int programWidth = quarterTurned(*e) ? H : W;
    const int programHeight = quarterTurned(*e) ? W : H;
    if (x < 0 || y < 0 || x >= programWidth || y >= programHeight) return 0;
    // The window pixel that drawing at (x, y) covers.
    const ScreenPoint window = toWindowPoint(e->orientation, x, y, W, H);
    readX = window.x;
    readY = H - window.y - 1;
  }
  uint8_t pixel[4] = {0, 0, 0, 0};
  // With BGRA the bytes arrive blue, green, red, so pixel[2] is red; red 10, green 20, blue 30
  // returns 1971210.
  if (e->bgraSupported) {
    glReadPixels(readX, readY, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
    return pixel[2] + pixel[1] * 256 + pixel[0] * 65536;
  }
  glReadPixels(readX, readY, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return pixel[0] + pixel[1] * 256 + pixel[2] * 65536;
}

}  // namespace vantrel
