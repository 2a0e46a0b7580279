// Binding a sprite for a draw with the fewest GL state changes.
#include "gfx2d/sprite_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx2d/texture_store.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// Reads a parameter of whatever texture is bound to GL_TEXTURE_2D on the active unit, so it only
// speaks of the sprite once the sprite has been bound.
GLint textureParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

}  // namespace

bool bindSpriteForDrawing(OpenGLVerivure& engine, int n, SpriteEdges edges) {
  const uint32_t texture = engine.spriteTable[n].texture;
  GLint boundName = 0;
  // The GL binding is checked as well as the cached sprite number, because a texture bound by
  // other code would leave the cache naming sprite n while another texture is current.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
  if (boundSprite() != n || static_cast<uint32_t>(boundName) != texture || !secondTextureUnitOff() ||
      !glIsEnabled(GL_TEXTURE_2D)) {
    bindSprite(engine, n, -1, false);
  }
  // A filter or wrap change is made only when the bound texture differs, since each change flushes
  // the gathered draws.
  const GLint filter = engine.smoothing ? GL_LINEAR : GL_NEAREST;
  const GLint wrap = edges == SpriteEdges::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  // The runtime sets the two filters together and the two wraps together, so one of each
  // tells whether anything needs to change.
  if (textureParameter(GL_TEXTURE_MIN_FILTER) != filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    noteTextureChange();
  }
  if (textureParameter(GL_TEXTURE_WRAP_S) != wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    noteTextureChange();
  }
  return filter == GL_LINEAR;
}

void restoreFontFilter(int n) {
  if (n < FIRST_FONT_SPRITE) return;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  noteTextureChange();
}

SpriteDraw::SpriteDraw(int n, SpriteEdges edges) {
  if (!isSpriteNumber(n)) return;
  OpenGLVerivure* e = drawingEngine();
  if (!e) return;
  engine_ = e;
  n_ = n;
  // Only font sprites drawn with smoothing need their nearest filter back; the destructor relies
  // on n_ being set whenever this flag is true.
  fontFilterToRestore_ = bindSpriteForDrawing(*e, n, edges) && n >= FIRST_FONT_SPRITE;
}

SpriteDraw::~SpriteDraw() {
  if (fontFilterToRestore_) restoreFontFilter(n_);
}

}  // namespace vantrel
