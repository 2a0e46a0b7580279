// Plain GL drawing for the surface and capture tests: filled rectangles in program
// coordinates with exact colours, and a window filled with a pattern to compare against.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "tests/gfx2d/gl_fixture.h"
#include "window/engine.h"
#include "window/gl_state_cache.h"

namespace vantrel::test {

// Fills the program rectangle (x, y, w, h) of the current 2D viewport with colour, blending
// and the alpha test off, no texture.
inline void fillProgramRect(int x, int y, int w, int h, Rgba colour) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glColor4ub(static_cast<GLubyte>(colour[0]), static_cast<GLubyte>(colour[1]), static_cast<GLubyte>(colour[2]),
             static_cast<GLubyte>(colour[3]));
  glBegin(GL_QUADS);
  glVertex2i(x, y);
  glVertex2i(x, y + h);
  glVertex2i(x + w, y + h);
  glVertex2i(x + w, y);
  glEnd();
  glPopAttrib();
}

// A colour for every window pixel that differs from its neighbours, alpha included.
inline Rgba patternColour(int x, int y) {
  return {(x * 7 + y) & 0xff, (y * 5 + 3 * x) & 0xff, (x ^ y) & 0xff, 64 + ((x + 2 * y) & 0x7f)};
}

// Writes patternColour into every pixel of the back buffer.
inline void fillWindowWithPattern() {
  std::vector<uint8_t> pixels(SCREEN_WIDTH * SCREEN_HEIGHT * 4);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      Rgba c = patternColour(x, y);
      uint8_t* p = &pixels[((SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH + x) * 4];
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(c[i]);
    }
  }
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, SCREEN_WIDTH, 0, SCREEN_HEIGHT, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(0, 0);
  glDrawPixels(SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glPopAttrib();
}

}  // namespace vantrel::test
