// The on-screen line input: the screen kept in large image 3 and drawn back under the text
// each frame.
#include "gfx2d/line_input.h"

#include "gfx2d/fonts.h"
#include "gfx2d/large_images.h"
#include "gfx2d/line_editor.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/text_output.h"
#include "gfx2d/texture_store.h"
#include "window/frame_loop.h"
#include "window/typed_characters.h"

namespace vantrel {

namespace {
// The large-image slot the line input borrows for the screen under the text.
constexpr int SCREEN_SLOT = 3;
}  // namespace

void inputLine(StringValue& text, double x, double y, int proportional) {
  OpenGLVerivure* engine = drawingEngine();
  if (!engine) return;
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  grabToLargeImage(*engine, SCREEN_SLOT);
  drawLargeImage(*engine, SCREEN_SLOT);
  drawText(*engine, currentFont(), text, left, top, 0.0f, false);
  presentFrame();
  LineEditor editor(text);
  while (!editor.take(takeTypedCharacter())) {
    engine = drawingEngine();
    if (!engine) break;
    drawLargeImage(*engine, SCREEN_SLOT);
    drawText(*engine, currentFont(), editor.shown(), left, top, 0.0f, proportional != 0);
    presentFrame();
  }
  if (engine) releaseLargeImage(*engine, SCREEN_SLOT);
  text = editor.text();
}

int inputInteger(double x, double y, int proportional) {
  StringValue text;
  inputLine(text, x, y, proportional);
  return text.toInt();
}

double inputNumber(double x, double y, int proportional) {
  StringValue text;
  inputLine(text, x, y, proportional);
  return text.toDouble();
}

}  // namespace vantrel
