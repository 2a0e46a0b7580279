// The texture state of one sprite draw: the sprite bound alone on texture unit 0 with the
// edge mode of the draw and the smoothing filter. Font sprites keep nearest filtering for
// their text: a draw that filtered one linearly sets it back when it ends.
#pragma once

#include "window/engine.h"

namespace vantrel {

enum class SpriteEdges { Repeat, Clamp };

class SpriteDraw {
 public:
  // Binds sprite n for drawing; ready() is false (and nothing is bound) without a drawing
  // engine or for a number outside the table.
  SpriteDraw(int n, SpriteEdges edges);
  ~SpriteDraw();
  SpriteDraw(const SpriteDraw&) = delete;
  SpriteDraw& operator=(const SpriteDraw&) = delete;

  bool ready() const { return engine_ != nullptr; }
  OpenGLVerivure& engine() const { return *engine_; }
  const SpriteRecord& record() const { return engine_->spriteTable[n_]; }

 private:
  OpenGLVerivure* engine_ = nullptr;
  int n_ = -1;
  bool fontFilterToRestore_ = false;
};

// Binds sprite n alone (when it is not bound already) and gives its texture the edge mode and
// the smoothing filter, touching only the settings that differ: every texture change makes
// the GL draw what it has gathered, so runs of draws of one sprite stay one GL draw. Returns
// whether the texture was left filtered linearly.
bool bindSpriteForDrawing(OpenGLVerivure& engine, int n, SpriteEdges edges);
// Nearest filtering back on a font sprite's texture after a draw that filtered it linearly.
void restoreFontFilter(int n);

}  // namespace vantrel
