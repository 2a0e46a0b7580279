// Large images as grids of tile textures: loading from a file, drawing, releasing, the
// background of the frame loop.
#include "gfx2d/large_images.h"

#include <GL/gl.h>

#include <algorithm>

#include "core/errors.h"
#include "core/runtime_hooks.h"
#include "files/appended_archive.h"
#include "gfx2d/drawing.h"
#include "gfx2d/image_decoders.h"
#include "gfx2d/screen_grabs.h"
#include "gfx2d/texture_store.h"
#include "window/engine.h"
#include "platform/gl_context.h"
#include "window/frame_loop.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// Upper bound on a tile's side; the GL's GL_MAX_TEXTURE_SIZE may lower it further.
constexpr int LARGEST_TILE = 512;

// Zero-initialised, so every slot starts empty: tilesX 0 and no texture names.
LargeImage largeImageTable[LARGE_IMAGE_SLOTS] = {};

// The smaller of 512 and the context's limit; if the query leaves limit at 0, loadLargeImage
// refuses.
int tileSize() {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  return std::min<int>(limit, LARGEST_TILE);
}

}  // namespace

// No range check here: callers pass 0-7.
LargeImage& largeImage(int slot) { return largeImageTable[slot]; }

void releaseLargeImage(OpenGLVerivure& engine, int slot) {
  (void)engine;
  if (!isLargeImageSlot(slot)) return;
  LargeImage& image = largeImageTable[slot];
  // Without a GL context the texture names are not deleted, only forgotten, and the record is
  // still cleared.
  const bool onContext = platform::hasGlContext();
  for (auto& column : image.tiles) {
    for (uint32_t& tile : column) {
      if (tile && onContext) glDeleteTextures(1, &tile);
    }
  }
  noteTextureChange();
  image = LargeImage{};
}

void releaseLargeImages(OpenGLVerivure& engine) {
  for (int slot = 0; slot < LARGE_IMAGE_SLOTS; ++slot) releaseLargeImage(engine, slot);
}

bool loadLargeImage(OpenGLVerivure& engine, int slot, const char* name) {
  if (!isLargeImageSlot(slot) || !platform::hasGlContext()) return false;
  ImageBuffer picture;
  // Decoding comes before the release, so a file that fails to decode leaves the slot's old
  // picture in place.
  if (!decodeImageFile(name, NO_COLOUR_KEY, picture)) return false;
  releaseLargeImage(engine, slot);
  const int t = tileSize();
  if (t < 1) return false;
  // Ceiling division: with 512-pixel tiles a 1000 x 700 picture needs 2 columns and 2 rows; more
  // than 8 x 512 = 4096 pixels in either direction is refused, after the slot was already emptied.
  const int columns = (picture.width + t - 1) / t;
  const int rows = (picture.height + t - 1) / t;
  if (columns > LARGE_IMAGE_TILES || rows > LARGE_IMAGE_TILES) return false;
  LargeImage& image = largeImageTable[slot];
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      uint32_t& tile = image.tiles[column][row];
      // Every tile is a full t x t square cut at (column * t, row * t), including those reaching
      // past the right and bottom edges.
      if (!uploadImage(picture, column * t, row * t, t, t, &tile, nullptr, false, false)) {
        // A failed upload deletes the tiles made so far and leaves the slot empty.
        releaseLargeImage(engine, slot);
        return false;
      }
      image.textureWidth[column][row] = image.textureHeight[column][row] = static_cast<int16_t>(t);
      image.imageWidth[column][row] = image.imageHeight[column][row] = static_cast<int16_t>(t);
    }
  }
  // tilesX is set last, so the slot counts as loaded only once every tile uploaded.
  image.tilesX = static_cast<uint8_t>(columns);
  image.tilesY = static_cast<uint8_t>(rows);
  return true;
}

namespace {

// Walks all 8 x 8 cells and skips empty ones; each drawn tile moves top down by its texture
// height, and a column's width is that of its last drawn tile, so a column with no tiles adds no
// width.
void drawTiles(const LargeImage& image) {
  int left = 0;
  for (int column = 0; column < LARGE_IMAGE_TILES; ++column) {
    int top = 0;
    int columnWidth = 0;
    for (int row = 0; row < LARGE_IMAGE_TILES; ++row) {
      const uint32_t tile = image.tiles[column][row];
      if (!tile) continue;
      const int width = image.imageWidth[column][row], height = image.imageHeight[column][row];
      // u and v are the share of the texture holding picture; with the sizes set in loadLargeImage
      // both are 1.
      const float u = static_cast<float>(width) / image.textureWidth[column][row];
      const float v = static_cast<float>(height) / image.textureHeight[column][row];
      glBindTexture(GL_TEXTURE_2D, tile);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
      const float x1 = x0 + static_cast<float>(width), y1 = y0 + static_cast<float>(height);
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(0, v);
      glVertex2f(x0, y0);
      glTexCoord2f(u, v);
      glVertex2f(x1, y0);
      glTexCoord2f(u, 0);
      glVertex2f(x1, y1);
      glTexCoord2f(0, 0);
      glVertex2f(x0, y1);
      glEnd();
      top += image.textureHeight[column][row];
      columnWidth = image.textureWidth[column][row];
    }
    left += columnWidth;
  }
}

// The slot's tiles with the colour (1, 1, 1, alpha) and the blending already set.
void drawSlot(OpenGLVerivure& engine, const LargeImage& image) {
  bindSprite(engine, -1, -1, false);
  glEnableCached(GL_TEXTURE_2D);
  drawTiles(image);
  bindSprite(engine, -1, -1, false);
  glBindTexture(GL_TEXTURE_2D, 0);
  noteTextureChange();
}

}  // namespace

void drawLargeImage(OpenGLVerivure& engine, int slot) {
  if (!isLargeImageSlot(slot) || !platform::hasGlContext()) return;
  const LargeImage& image = largeImageTable[slot];
  if (image.tilesX == 0) return;
  // Read from GL itself, so the alpha test can be put back exactly as found.
  const bool alphaTestWasOn = glIsEnabled(GL_ALPHA_TEST);
  glDisableCached(GL_BLEND);
  glDisableCached(GL_ALPHA_TEST);
  engine.alphaMode = 1.0f;
  glColor4f(1, 1, 1, 1);
  drawSlot(engine, image);
  glDisableCached(GL_BLEND);
  engine.alphaMode = 1.0f;
  glColor4f(1, 1, 1, 1);
  if (alphaTestWasOn) {
    glEnableCached(GL_ALPHA_TEST);
    setGlAlphaReference(engine.alphaTestRef);
  }
}

void useScreenAsBackground() {
  if (OpenGLVerivure* e = drawingEngine()) grabToLargeImage(*e, 0);
}

void crossFadeTo(const StringValue& name, double milliseconds) {
  clearError();
  OpenGLVerivure* e = drawingEngine();
  char resolved[1024];
  if (!e || !resolveFileName(mainArchive(), name.text(), resolved, true)) {
    raiseError(ERR_NO_SUCH_FILE);
    clearScreen(0);
    return;
  }
  // The current screen goes into slot 2 before the picture loads, so the fade starts from it.
  grabToLargeImage(*e, 2);
  if (!loadLargeImage(*e, 1, resolved)) {
    raiseError(ERR_NO_SUCH_FILE);
    releaseLargeImage(*e, 2);
    clearScreen(0);
    return;
  }
  // The frame loop draws slot 0 whenever it is set, so it is emptied to keep the old background
  // from showing under the fade.
  releaseLargeImage(*e, 0);
  setClearColour(0);
  // 0 ms (or less, or not a number) switches at once.
  if (milliseconds > 0) {
    const double deadline = runtimeMs() + milliseconds;
    // The first frame shows the old screen at strength 0.9 and the picture at 0.1; after that f is
    // the share of time left, so 1000 ms with 250 gone gives 0.75. The loop ends once f leaves (0,
    // 1).
    double f = 0.9;
    do {
      // Each present switches the alpha test back on; faint frames must not be cut by it.
      glDisableCached(GL_ALPHA_TEST);
      setAlphaMode(f);
      drawSlot(*e, largeImageTable[2]);
      setAlphaMode(1 - f);
      drawSlot(*e, largeImageTable[1]);
      presentFrame();
      f = (deadline - runtimeMs()) / milliseconds;
    } while (f > 0 && f < 1);
  }
  // The picture is drawn opaque once more, grabbed as the new background in slot 0, and slots 1
  // and 2 are freed.
  setAlphaMode(0);
  drawLargeImage(*e, 1);
  grabToLargeImage(*e, 0);
  releaseLargeImage(*e, 1);
  releaseLargeImage(*e, 2);
  presentFrame();
}

void loadBackground(const StringValue& name) {
  clearError();
  OpenGLVerivure* e = drawingEngine();
  char resolved[1024];
  if (e && resolveFileName(mainArchive(), name.text(), resolved, true) && loadLargeImage(*e, 0, resolved)) {
    drawLargeImage(*e, 0);
    return;
  }
  raiseError(ERR_NO_SUCH_FILE);
  clearScreen(0);
}

namespace {

bool backgroundImageSet() { return largeImageTable[0].tilesX != 0; }

// The background covers the whole window whatever viewport the program left set, and lies
// behind the 3D scene's depth.
void drawBackgroundImage() {
  OpenGLVerivure* e = drawingEngine();
  if (!e) return;
  setWholeViewport(e);
  glDisableCached(GL_DEPTH_TEST);
  drawLargeImage(*e, 0);
}

}  // namespace

void installDrawingHooks() {
  // The frame loop asks backgroundImageSet and then calls drawBackgroundImage; the engine's
  // release empties all eight slots.
  frameHooks().backgroundImageSet = backgroundImageSet;
  frameHooks().drawBackgroundImage = drawBackgroundImage;
  engineHooks().releaseLargeImages = releaseLargeImages;
  startupHooks().clearScreen = clearScreen;
}

}  // namespace vantrel
