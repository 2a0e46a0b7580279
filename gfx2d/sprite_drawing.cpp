// Sprite and animation-cell draws: quads with integer corners for the plain draws, four-vertex
// fans with clamped edges for the stretched, zoomed and rotated ones.
#include "gfx2d/sprite_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cmath>

#include "gfx2d/sprite_state.h"
#include "gfx2d/texture_store.h"

namespace vantrel {

namespace {

struct Corner {
  float x, y, u, v;
};

// Corners in fan order: top-left, top-right, bottom-right, bottom-left. The GL gathers
// consecutive quads or separate triangles into one draw, where every fan stays a draw of its
// own, so a fan is passed as what gives its pixels: an axis-aligned rectangle as a quad (the
// texture coordinates are affine over it, so the diagonal the GL splits it along changes no
// pixel), any other shape as the fan's own two triangles (0, 1, 2) and (0, 2, 3).
void drawFan(const Corner (&corners)[4], bool axisAligned) {
  static constexpr int QUAD[4] = {0, 1, 2, 3};
  static constexpr int TRIANGLES[6] = {0, 1, 2, 0, 2, 3};
  glBegin(axisAligned ? GL_QUADS : GL_TRIANGLES);
  const int count = axisAligned ? 4 : 6;
  for (int k = 0; k < count; ++k) {
    const Corner& c = corners[axisAligned ? QUAD[k] : TRIANGLES[k]];
    glTexCoord2f(c.u, c.v);
    glVertex2f(c.x, c.y);
  }
  glEnd();
}

// Corners are whole pixels, summed in 64 bits so that positions near the ends of the int range
// cannot overflow.
void drawQuad(long long left, long long top, long long right, long long bottom, float u0, float vTop, float u1,
              float vBottom) {
  const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
  const float x1 = static_cast<float>(right), y1 = static_cast<float>(bottom);
  glBegin(GL_QUADS);
  glTexCoord2f(u1, vTop);
  glVertex2f(x1, y0);
  glTexCoord2f(u0, vTop);
  glVertex2f(x0, y0);
  glTexCoord2f(u0, vBottom);
  glVertex2f(x0, y1);
  glTexCoord2f(u1, vBottom);
  glVertex2f(x1, y1);
  glEnd();
}

// The texture rectangle of an animation cell; false when the sprite has no frame size.
struct Cell {
  float u0, u1, vBottom, vTop;
};
bool cellOf(const SpriteRecord& r, int frame, Cell& cell) {
  if (r.frameWidth == 0 || r.frameHeight == 0) return false;
  const int columns = r.width / r.frameWidth;
  int column = frame, row = 0;
  if (columns > 0) {
    column = frame % columns;
    row = frame / columns;
  }
  const float textureWidth = r.textureWidth, textureHeight = r.textureHeight;
  // 64-bit products: any frame number gives a cell, also far beyond the picture.
  cell.u0 = static_cast<float>(static_cast<long long>(column) * r.frameWidth) / textureWidth;
  cell.u1 = cell.u0 + static_cast<float>(r.frameWidth) / textureWidth;
  cell.vBottom = static_cast<float>(r.height - r.frameHeight * (static_cast<long long>(row) + 1)) / textureHeight;
  cell.vTop = cell.vBottom + static_cast<float>(r.frameHeight) / textureHeight;
  return true;
}

// The corners of a w x h rectangle centred on (cx, cy), turned by angle degrees the way
// glRotate about (0, 0, -1) turns them, with the texture rectangle u0-u1, vBottom-vTop.
void turnedCorners(float cx, float cy, float halfWidth, float halfHeight, double angle, float u0, float u1,
                   float vBottom, float vTop, Corner (&corners)[4]) {
  const float c = static_cast<float>(std::cos(angle * 0.017453292));
  const float s = static_cast<float>(std::sin(angle * 0.017453292));
  const float dx[4] = {-halfWidth, halfWidth, halfWidth, -halfWidth};
  const float dy[4] = {-halfHeight, -halfHeight, halfHeight, halfHeight};
  const float u[4] = {u0, u1, u1, u0};
  const float v[4] = {vTop, vTop, vBottom, vBottom};
  for (int i = 0; i < 4; ++i) {
    corners[i] = {cx + c * dx[i] + s * dy[i], cy - s * dx[i] + c * dy[i], u[i], v[i]};
  }
}

}  // namespace

void drawSprite(int n, int x, int y) {
  SpriteDraw draw(n, SpriteEdges::Repeat);
  if (!draw.ready()) return;
  const SpriteRecord& r = draw.record();
  drawQuad(x, y, x + static_cast<long long>(r.width), y + static_cast<long long>(r.height), 0, r.vMax, r.uMax, 0);
}

void stretchSprite(int n, double x, double y, double w, double h) {
  SpriteDraw draw(n, SpriteEdges::Clamp);
  if (!draw.ready()) return;
  const SpriteRecord& r = draw.record();
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(x + w), bottom = static_cast<float>(y + h);
  drawFan({{left, top, 0, r.vMax}, {right, top, r.uMax, r.vMax}, {right, bottom, r.uMax, 0}, {left, bottom, 0, 0}},
          true);
}

void zoomSprite(int n, int x, int y, double zx, double zy) {
  if (!isSpriteNumber(n)) return;
  OpenGLVerivure* e = drawingEngine();
  if (!e) return;
  const SpriteRecord& r = e->spriteTable[n];
  const double width = r.width, height = r.height;
  // The sizes and edges are integers; a zoom that gives none (not a number, or beyond the int
  // range) draws nothing. Doubles hold every such integer and its halving toward zero exactly.
  const double zoomedWidth = std::trunc(zx * width), zoomedHeight = std::trunc(zy * height);
  const double left = x - std::trunc(std::trunc(zx * width - width) / 2);
  const double top = y - std::trunc(std::trunc(zy * height - height) / 2);
  for (double value : {zoomedWidth, zoomedHeight, left, top}) {
    if (!(value >= INT_MIN && value <= INT_MAX)) return;
  }
  stretchSprite(n, left, top, zoomedWidth, zoomedHeight);
}

void rotoZoomSprite(int n, double x, double y, double angle, double zoom) {
  SpriteDraw draw(n, SpriteEdges::Clamp);
  if (!draw.ready()) return;
  const SpriteRecord& r = draw.record();
  const float cx = static_cast<float>(x + (r.width >> 1)), cy = static_cast<float>(y + (r.height >> 1));
  const float textureWidth = r.textureWidth, textureHeight = r.textureHeight;
  Corner corners[4];
  turnedCorners(cx, cy, static_cast<float>(zoom * r.width / 2), static_cast<float>(zoom * r.height / 2), angle,
                0.5f / textureWidth, (r.width - 0.5f) / textureWidth, 0.5f / textureHeight,
                (r.height - 0.5f) / textureHeight, corners);
  drawFan(corners, false);
}

void rotateSprite(int n, double x, double y, double angle) { rotoZoomSprite(n, x, y, angle, 1.0); }

void drawAnim(int n, int frame, int x, int y) {
  SpriteDraw draw(n, SpriteEdges::Repeat);
  Cell cell;
  if (!draw.ready() || !cellOf(draw.record(), frame, cell)) return;
  const SpriteRecord& r = draw.record();
  drawQuad(x, y, x + static_cast<long long>(r.frameWidth), y + static_cast<long long>(r.frameHeight), cell.u0,
           cell.vTop, cell.u1, cell.vBottom);
}

void stretchAnim(int n, int frame, double x, double y, double w, double h) {
  SpriteDraw draw(n, SpriteEdges::Clamp);
  Cell cell;
  if (!draw.ready() || !cellOf(draw.record(), frame, cell)) return;
  const float left = static_cast<float>(x), top = static_cast<float>(y);
  const float right = static_cast<float>(x + w + 0.1), bottom = static_cast<float>(y + h + 0.1);
  drawFan({{left, top, cell.u0, cell.vTop},
           {right, top, cell.u1, cell.vTop},
           {right, bottom, cell.u1, cell.vBottom},
           {left, bottom, cell.u0, cell.vBottom}},
          true);
}

void rotoZoomAnim(int n, int frame, double x, double y, double angle, double zoom) {
  SpriteDraw draw(n, SpriteEdges::Clamp);
  Cell cell;
  if (!draw.ready() || !cellOf(draw.record(), frame, cell)) return;
  const SpriteRecord& r = draw.record();
  const float cx = static_cast<float>(x + r.frameWidth / 2), cy = static_cast<float>(y + r.frameHeight / 2);
  const float halfTexelU = 0.5f / r.textureWidth, halfTexelV = 0.5f / r.textureHeight;
  Corner corners[4];
  turnedCorners(cx, cy, static_cast<float>(r.frameWidth * zoom / 2), static_cast<float>(r.frameHeight * zoom / 2),
                angle, cell.u0 + halfTexelU, cell.u1 - halfTexelU, cell.vBottom + halfTexelV, cell.vTop - halfTexelV,
                corners);
  drawFan(corners, false);
}

}  // namespace vantrel
