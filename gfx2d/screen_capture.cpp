// The capture commands: grabbing into sprites and saving sprites or the screen to files.
#include "gfx2d/screen_capture.h"

#include "core/errors.h"
#include "gfx2d/framebuffers.h"
#include "gfx2d/image_writer.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/texture_store.h"

namespace vantrel {

namespace {

bool saveScreenOn(OpenGLVerivure& engine, const char* name) {
  const int n = highestFreeSprite(engine);
  if (n < 0) return false;
  const bool turned = engine.orientation == 1 || engine.orientation == 3;
  grabSpriteOn(engine, n, 0, 0, turned ? engine.screenHeight : engine.screenWidth,
               turned ? engine.screenWidth : engine.screenHeight);
  ImageBuffer image;
  bool saved = readSpritePixels(engine, n, image);
  deleteSprite(engine, n);
  if (!saved) return false;
  // A picture of the screen is opaque, whatever alpha blending left in the frame buffer.
  for (int64_t i = 0; i < static_cast<int64_t>(image.width) * image.height; ++i) image.pixels[i * 4 + 3] = 255;
  return writeImageFile(name, image);
}

}  // namespace

int grabSprite(int n, int x, int y, int width, int height) {
  if (OpenGLVerivure* engine = drawingEngine()) grabSpriteOn(*engine, n, x, y, width, height);
  return 1;
}

bool saveSprite(int n, const StringValue& name) {
  clearError();
  OpenGLVerivure* engine = drawingEngine();
  ImageBuffer image;
  const bool saved = engine && readSpritePixels(*engine, n, image) && writeImageFile(name.text(), image);
  if (!saved) raiseError(ERR_NO_SUCH_FILE);
  return saved;
}

bool saveScreen(const StringValue& name) {
  clearError();
  OpenGLVerivure* engine = drawingEngine();
  const bool saved = engine && saveScreenOn(*engine, name.text());
  if (!saved) raiseError(ERR_NO_SUCH_FILE);
  return saved;
}

}  // namespace vantrel
