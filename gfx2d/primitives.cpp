// Points, lines and rectangles drawn a 0.375 pixel step into each pixel so that every GL
// rasterises them onto the intended pixels; polygon batches from one client-side vertex list.
#include "gfx2d/primitives.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "gfx2d/sprite_state.h"
#include "gfx2d/texture_store.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// Added to every whole-pixel corner after it is converted to float, placing it 0.375 into its
// pixel.
constexpr float PIXEL_SHIFT = 0.375f;

// Colour and texturing for a primitive; afterwards the colour is white at the blending
// strength again.
class PrimitiveDraw {
 public:
  // colour holds red in the low byte, then green, then blue, so 0x0000FF is red. The sprite key
  // colour draws with alpha 0; any other with alphaMode x 255 truncated, so 0.5 gives 127.
  PrimitiveDraw(int colour) : engine_(drawingEngine()) {
    if (!engine_) return;
    key_ = colour == engine_->spriteKey;
    const auto alpha = static_cast<GLubyte>(key_ ? 0 : static_cast<int>(engine_->alphaMode * 255.0f));
    bindSprite(*engine_, -1, -1, false);
    glColor4ub(static_cast<GLubyte>(colour & 0xff), static_cast<GLubyte>((colour >> 8) & 0xff),
               static_cast<GLubyte>((colour >> 16) & 0xff), alpha);
  }
  ~PrimitiveDraw() {
    // Runs on every return after the constructor found an engine, leaving white at the blending
    // strength.
    if (engine_) glColor4f(1, 1, 1, engine_->alphaMode);
  }
  PrimitiveDraw(const PrimitiveDraw&) = delete;
  PrimitiveDraw& operator=(const PrimitiveDraw&) = delete;

  bool ready() const { return engine_ != nullptr; }
  bool keyColour() const { return key_; }

 private:
  OpenGLVerivure* engine_;
  bool key_ = false;
};

// Corners are whole pixels; they arrive as 64-bit sums so that no int arithmetic can overflow.
void shiftedVertex(long long x, long long y) {
  glVertex2f(static_cast<float>(x) + PIXEL_SHIFT, static_cast<float>(y) + PIXEL_SHIFT);
}

}  // namespace

void drawPixel(int x, int y, int colour) {
  PrimitiveDraw draw(colour);
  if (!draw.ready()) return;
  glBegin(GL_POINTS);
  shiftedVertex(x, y);
  glEnd();
}

void drawLine(int x1, int y1, int x2, int y2, int colour) {
  PrimitiveDraw draw(colour);
  if (!draw.ready()) return;
  glBegin(GL_LINES);
  shiftedVertex(x1, y1);
  shiftedVertex(x2, y2);
  glEnd();
  // A GL line leaves out its last pixel.
  glBegin(GL_POINTS);
  shiftedVertex(x2, y2);
  glEnd();
}

void drawRect(int x, int y, int w, int h, int colour) {
  PrimitiveDraw draw(colour);
  if (!draw.ready()) return;
  // Widened to 64 bits, so left + width cannot overflow int.
  long long left = x, top = y, width = w, height = h;
  // A negative size extends back from the start: x 10 with w -3 gives left 8 and width 3, covering
  // pixels 8, 9 and 10.
  if (width < 0) {
    left += width + 1;
    width = -width;
  }
  if (height < 0) {
    top += height + 1;
    height = -height;
  }
  // The key colour writes alpha 0, which the alpha test would drop; the test comes back as it
  // was (also when the program had switched it off).
  const bool alphaTestWasOn = draw.keyColour() && glIsEnabled(GL_ALPHA_TEST);
  if (draw.keyColour()) glDisableCached(GL_ALPHA_TEST);
  glBegin(GL_TRIANGLE_FAN);
  shiftedVertex(left, top);
  shiftedVertex(left + width, top);
  shiftedVertex(left + width, top + height);
  shiftedVertex(left, top + height);
  glEnd();
  if (alphaTestWasOn) {
    glEnableCached(GL_ALPHA_TEST);
    setGlAlphaReference(drawingEngine()->alphaTestRef);
  }
}

// --- polygon batches ---------------------------------------------------------------------

namespace {

// The interleaved layout: position, texture coordinates, RGBA bytes; its size is the stride of
// every client array pointer in endPolygon.
struct PolygonVertex {
  float x, y;
  float u, v;
  uint8_t red, green, blue, alpha;
};
static_assert(sizeof(PolygonVertex) == 20, "a batch vertex is 20 bytes");

constexpr std::size_t FIRST_CAPACITY = 512;
constexpr std::size_t GROWTH_STEP = 128;

// sprite -1 means untextured; mode selects the GL primitive in endPolygon; the inverse sizes and
// imageHeight turn sprite pixel coordinates into texture coordinates.
struct PolygonBatch {
  std::unique_ptr<PolygonVertex[]> vertices;
  std::size_t count = 0;
  std::size_t capacity = 0;
  int sprite = -1;
  int mode = 0;
  float inverseTextureWidth = 0;
  float inverseTextureHeight = 0;
  float imageHeight = 0;
  bool coloursUsed = false;
  bool breakPending = false;
};

// A single batch for the process, created on first use.
PolygonBatch& batch() {
  static PolygonBatch instance;
  return instance;
}

// Room for one more vertex: the first list holds 512; a full one grows to 128 * (n / 128 + 1)
// for the n vertices needed, keeping the old ones.
bool reserveOneMore(PolygonBatch& b) {
  const std::size_t needed = b.count + 1;
  if (needed <= b.capacity) return true;
  // With 512 held and a 513th needed: 128 x (513 / 128 + 1) = 640.
  const std::size_t capacity = needed <= FIRST_CAPACITY ? FIRST_CAPACITY : GROWTH_STEP * (needed / GROWTH_STEP + 1);
  std::unique_ptr<PolygonVertex[]> grown(new (std::nothrow) PolygonVertex[capacity]);
  // On failure the old list stays as it was and append drops the vertex.
  if (!grown) return false;
  if (b.count) std::memcpy(grown.get(), b.vertices.get(), b.count * sizeof(PolygonVertex));
  b.vertices = std::move(grown);
  b.capacity = capacity;
  return true;
}

void append(PolygonBatch& b, const PolygonVertex& vertex) {
  if (reserveOneMore(b)) b.vertices[b.count++] = vertex;
}

}  // namespace

// Empties the batch but keeps its allocation; n that is not a sprite, or no engine or sprite
// table, leaves the batch untextured.
void startPolygon(int n, int mode) {
  PolygonBatch& b = batch();
  b.count = 0;
  b.coloursUsed = false;
  b.breakPending = false;
  b.mode = mode;
  b.sprite = -1;
  b.inverseTextureWidth = b.inverseTextureHeight = b.imageHeight = 0;
  OpenGLVerivure* e = engine();
  if (n >= 0 && isSpriteNumber(n) && e && e->spriteTable) {
    const SpriteRecord& r = e->spriteTable[n];
    b.sprite = n;
    b.inverseTextureWidth = 1.0f / r.textureWidth;
    b.inverseTextureHeight = 1.0f / r.textureHeight;
    b.imageHeight = r.height;
  }
  if (OpenGLVerivure* drawing = drawingEngine()) bindSprite(*drawing, b.sprite, -1, false);
}

void addPolygonVertex(double x, double y, double u, double v, int colour) {
  PolygonBatch& b = batch();
  // v counts up from the image's bottom: imageHeight 64 on a 128-high texture maps v 0 to 0.5 and
  // v 64 to 0. Without a sprite both factors are 0, so u and v become 0.
  PolygonVertex vertex{static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(u) * b.inverseTextureWidth,
                       (b.imageHeight - static_cast<float>(v)) * b.inverseTextureHeight,
                       255, 255, 255, 255};
  // Pure white is the default, so only other colours need the colour array.
  if (colour != 0xFFFFFF) {
    b.coloursUsed = true;
    vertex.red = static_cast<uint8_t>(colour & 0xff);
    vertex.green = static_cast<uint8_t>((colour >> 8) & 0xff);
    vertex.blue = static_cast<uint8_t>((colour >> 16) & 0xff);
  }
  const OpenGLVerivure* e = engine();
  const float alphaMode = e ? e->alphaMode : 1.0f;
  // The key colour gets alpha 0; otherwise alphaMode x 255, or the 255 already set at full
  // strength.
  if (e && colour == e->spriteKey) {
    vertex.alpha = 0;
  } else if (alphaMode != 1.0f) {
    vertex.alpha = static_cast<uint8_t>(static_cast<int>(alphaMode * 255.0f));
  }
  // After newStrip, the first vertex of the next strip is stored twice.
  if (b.breakPending) {
    append(b, vertex);
    b.breakPending = false;
  }
  append(b, vertex);
}

// Joins strips into one GL_TRIANGLE_STRIP through zero-area triangles: A B C, then D E F, becomes
// A B C C D D E F. A second call before the next vertex, or a call on an empty batch, adds
// nothing.
void newStrip() {
  PolygonBatch& b = batch();
  if (b.count == 0 || b.breakPending) return;
  append(b, b.vertices[b.count - 1]);
  b.breakPending = true;
}

void endPolygon() {
  OpenGLVerivure* e = drawingEngine();
  PolygonBatch& b = batch();
  if (!e) return;
  GLenum primitive;
  // Modes 0, 1 and 2 draw a fan, separate triangles or a strip; any other mode draws nothing.
  switch (b.mode) {
    case 0: primitive = GL_TRIANGLE_FAN; break;
    case 1: primitive = GL_TRIANGLES; break;
    case 2: primitive = GL_TRIANGLE_STRIP; break;
    default: return;
  }
  // The batch is left as it is; only startPolygon empties it.
  if (b.count == 0) return;
  // The batch's sprite again: other draws may have bound another since startPolygon.
  bool fontFilterToRestore = false;
  if (b.sprite >= 0) {
    fontFilterToRestore = bindSpriteForDrawing(*e, b.sprite, SpriteEdges::Repeat) && b.sprite >= FIRST_FONT_SPRITE;
  } else {
    bindSprite(*e, -1, -1, false);
  }
  // A strength other than 1 needs the per-vertex alphas, so the colour array is switched on.
  if (e->alphaMode != 1.0f) b.coloursUsed = true;
  const PolygonVertex* first = b.vertices.get();
  // Texture coordinates are bound to unit 0 when multitexturing is available.
  if (glExtensions().glClientActiveTextureARB) glExtensions().glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &first->x);
  if (b.sprite >= 0) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &first->u);
  }
  if (b.coloursUsed) {
    glEnableCached(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolygonVertex), &first->red);
  }
  glDrawArrays(primitive, 0, static_cast<GLsizei>(b.count));
  // Undoes what was switched on above: the colour array goes off, the colour is white at the
  // strength, shading is flat and dithering off.
  if (b.coloursUsed) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1, 1, 1, e->alphaMode);
    glShadeModel(GL_FLAT);
    glDisableCached(GL_DITHER);
  }
  if (b.sprite >= 0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (fontFilterToRestore) restoreFontFilter(b.sprite);
}

std::size_t polygonVertexCount() { return batch().count; }
std::size_t polygonVertexCapacity() { return batch().capacity; }

}  // namespace vantrel
