// Debug primitives in world coordinates, camera-facing sprites and text in the scene.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "gfx2d/billboard.h"
#include "gfx2d/fonts.h"
#include "gfx2d/text_output.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/scene3d.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

Verivure3D* drawingScene() {
  Verivure3D* scene = scene3D();
  return scene && sceneCanDraw(*scene) ? scene : nullptr;
}

void setPackedColour(int colour, float alpha) {
  glColor4f(static_cast<float>(colour & 0xff) / 255, static_cast<float>((colour >> 8) & 0xff) / 255,
            static_cast<float>((colour >> 16) & 0xff) / 255, alpha);
}

// Colour material on, the given smoothing on, lighting off while lights shine, no textures.
void beginPrimitive(Verivure3D& scene, GLenum smoothing, int colour) {
  glEnableCached(GL_COLOR_MATERIAL);
  glEnableCached(smoothing);
  if (scene.lightsOn) glDisableCached(GL_LIGHTING);
  bindSprite(*scene.renderer, -1, -1, false);
  setPackedColour(colour, scene.renderer->alphaMode);
}

void endPrimitive(Verivure3D& scene) {
  glColor4f(1, 1, 1, scene.renderer->alphaMode);
  if (scene.lightsOn) glEnableCached(GL_LIGHTING);
}

// Whether a cached capability is on, asking the GL when the cache does not know.
bool capabilityOn(GLenum capability) {
  int slot = glStateCacheSlot(capability);
  int32_t known = slot >= 0 ? glStateCache().entries[slot] : GL_STATE_UNKNOWN;
  return known == GL_STATE_UNKNOWN ? glIsEnabled(capability) == GL_TRUE : known == 1;
}

// The glyph of a character as the fixed-width text draws it; 0 ends the text.
uint32_t glyphOf(char code, int glyphCount) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(code))) %
         static_cast<uint32_t>(glyphCount);
}

// Characters up to the first that maps to glyph 0.
int drawnLength(const StringValue& text, int glyphCount) {
  int length = 0;
  while (static_cast<uint32_t>(length) < text.length && glyphOf(text.buffer[length], glyphCount) != 0) ++length;
  return length;
}

// Every character a square quad of size x cell width along the camera's right and up vectors,
// the whole text centred on the point along the right vector and standing on it; the drawing
// ends at the first character without a glyph.
void drawTextQuads(Verivure3D& scene, int slot, const StringValue& text, const float point[3], float size) {
  OpenGLVerivure& e = *scene.renderer;
  const SpriteRecord& record = e.spriteTable[FIRST_FONT_SPRITE + slot];
  const FontGrid grid = fontGrid(record.width, record.height);
  if (grid.cellWidth <= 0 || grid.glyphCount <= 0) return;
  const int length = drawnLength(text, grid.glyphCount);
  if (length == 0) return;
  const float* view = scene.viewMatrix.m;
  const float side = size * static_cast<float>(grid.cellWidth);
  const float right[3] = {view[0] * side, view[4] * side, view[8] * side};
  const float up[3] = {view[1] * side, view[5] * side, view[9] * side};
  const float rowStep = record.vMax / static_cast<float>(grid.rows);
  float corner[3];
  for (int i = 0; i < 3; ++i) corner[i] = point[i] - right[i] * static_cast<float>(text.length) / 2;
  bindSprite(e, FIRST_FONT_SPRITE + slot, -1, false);
  glBegin(GL_QUADS);
  for (int c = 0; c < length; ++c) {
    const uint32_t g = glyphOf(text.buffer[c], grid.glyphCount);
    const float u0 = static_cast<float>(g % 16) * record.uMax / 16, u1 = u0 + record.uMax / 16;
    const float vBottom = rowStep * static_cast<float>(grid.rows - 1 - static_cast<int>(g / 16));
    const float vTop = vBottom + rowStep;
    glTexCoord2f(u0, vBottom);
    glVertex3f(corner[0], corner[1], corner[2]);
    glTexCoord2f(u1, vBottom);
    glVertex3f(corner[0] + right[0], corner[1] + right[1], corner[2] + right[2]);
    glTexCoord2f(u1, vTop);
    glVertex3f(corner[0] + right[0] + up[0], corner[1] + right[1] + up[1], corner[2] + right[2] + up[2]);
    glTexCoord2f(u0, vTop);
    glVertex3f(corner[0] + up[0], corner[1] + up[1], corner[2] + up[2]);
    for (int i = 0; i < 3; ++i) corner[i] += right[i];
  }
  glEnd();
}

// The text in 2D at the point's screen position, centred on it and one cell above it, at the
// point's depth. Centring uses font 0's cell size whatever font draws.
void drawProjectedText(Verivure3D& scene, int slot, const StringValue& text, const float point[3]) {
  OpenGLVerivure& e = *scene.renderer;
  const float in[4] = {point[0], point[1], point[2], 1};
  float clip[4];
  transformPoint(screenClipMatrix(scene), in, clip);
  if (clip[3] == 0) return;
  const float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  const float width = static_cast<float>(e.viewportWidth), height = static_cast<float>(e.viewportHeight);
  // Positions relative to the viewport, which is where the 2D projection below starts.
  const float sx = (nx + 1) * width / 2;
  const float sy = (1 - ny) * height / 2;
  const SpriteRecord& font0 = e.spriteTable[FIRST_FONT_SPRITE];
  const int length = static_cast<int>(text.length);
  const float x = sx - static_cast<float>(length * (font0.width / 16)) / 2;
  const float y = sy - static_cast<float>(font0.height / 8);
  const Matrix4 turn = e.renderTarget == -1 ? orientationTurn(e.orientation) : identityMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadMatrixf(turn.m);
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Characters starting right of the 2D projection's width take no room, as in printText.
  drawText(e, slot, text, x, y, -nz, false, width > 0 ? width : HUGE_VALF);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  noteModelViewChange();
}

}  // namespace

void drawPoint3D(double x, double y, double z, double size, int colour) {
  Verivure3D* scene = drawingScene();
  if (!scene) return;
  beginPrimitive(*scene, GL_POINT_SMOOTH, colour);
  glPointSize(std::clamp(static_cast<float>(size), 1.0f, 512.0f));
  glBegin(GL_POINTS);
  glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  glEnd();
  glPointSize(1);
  endPrimitive(*scene);
}

void drawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, int colour) {
  Verivure3D* scene = drawingScene();
  if (!scene) return;
  beginPrimitive(*scene, GL_LINE_SMOOTH, colour);
  glLineWidth(std::clamp(static_cast<float>(width), 1.0f, 512.0f));
  glBegin(GL_LINES);
  glVertex3f(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1));
  glVertex3f(static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2));
  glEnd();
  glLineWidth(1);
  endPrimitive(*scene);
}

void drawAxes3D(double x, double y, double z) {
  Verivure3D* scene = drawingScene();
  if (!scene) return;
  // One arrow along +x; the green and blue ones are the same shape with the axes turned.
  static const float ARROW[8][3] = {{0, 0, 0},       {1, 0, 0},     {0.75f, 0.25f, 0}, {0.75f, -0.25f, 0},
                                    {1, 0, 0},       {0.75f, 0, 0.25f}, {0.75f, 0, -0.25f}, {1, 0, 0}};
  static const float COLOURS[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  glEnableCached(GL_COLOR_MATERIAL);
  if (scene->lightsOn) glDisableCached(GL_LIGHTING);
  bindSprite(*scene->renderer, -1, -1, false);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(scene->viewMatrix.m);
  glTranslatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  glScalef(20, 20, 20);
  for (int axis = 0; axis < 3; ++axis) {
    glColor3fv(COLOURS[axis]);
    glBegin(GL_LINE_STRIP);
    // Axis k takes the arrow's coordinates shifted by k places: x -> y -> z.
    for (const float* p : ARROW) glVertex3f(p[(3 - axis) % 3], p[(4 - axis) % 3], p[(5 - axis) % 3]);
    glEnd();
  }
  glPopMatrix();
  noteModelViewChange();
  endPrimitive(*scene);
}

void drawSprite3D(int sprite, double x, double y, double z, double scale) {
  Verivure3D* scene = drawingScene();
  if (!scene || sprite < 0) return;
  // The quad faces the camera counter-clockwise, so only clockwise front faces need the
  // switch to cull mode -1 (and back).
  const int8_t remembered = scene->cullMode;
  if (remembered == 1) {
    scene->cullMode = -1;
    applyCullMode(*scene);
  }
  drawBillboard(*scene->renderer, sprite, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                static_cast<float>(scale));
  if (remembered == 1) {
    scene->cullMode = remembered;
    applyCullMode(*scene);
  }
}

void drawText3D(const StringValue& text, double x, double y, double z, double size) {
  Verivure3D* scene = drawingScene();
  if (!scene || text.isEmpty() || !scene->renderer->spriteTable) return;
  const int slot = currentFont();
  const float point[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  // The size is taken as a float like every scene argument: one too small for a float projects.
  const float quadSize = static_cast<float>(size);
  const bool culling = capabilityOn(GL_CULL_FACE);
  const bool lighting = capabilityOn(GL_LIGHTING);
  if (culling) glDisableCached(GL_CULL_FACE);
  if (lighting) glDisableCached(GL_LIGHTING);
  if (quadSize != 0) {
    drawTextQuads(*scene, slot, text, point, quadSize);
  } else {
    drawProjectedText(*scene, slot, text, point);
  }
  if (culling) glEnableCached(GL_CULL_FACE);
  if (lighting) glEnableCached(GL_LIGHTING);
}

}  // namespace vantrel
