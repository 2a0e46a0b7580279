// Billboards: the camera's axes from the model-view matrix, one four-vertex fan.
#include "gfx2d/billboard.h"

#include <GL/gl.h>

#include <cassert>
#include <cstddef>
#include <cstring>

#include "gfx2d/sprite_state.h"
#include "gfx2d/texture_store.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

// What the last billboard read and set, with the generations of the GL state it came from.
// A scene draws thousands of billboards between two changes of the camera or of the bound
// texture, and a question to the GL or a change of the current normal between two fans costs
// about as much as a fan, so the GL is asked and the normal set again only after the runtime
// changed that state.
struct BillboardState {
  uint64_t modelView = ~uint64_t{0};
  float view[16] = {};
  uint64_t texture = ~uint64_t{0};
  int sprite = -1;
  uint32_t textureName = 0;
  GLint filter = 0;
  uint64_t normalGeneration = ~uint64_t{0};
  float normal[3] = {};
  // The quad's half width along the camera's right vector, its height along the up vector and
  // its texture corner, for one size of sprite and texture, one scale and one camera.
  uint64_t extentView = ~uint64_t{0};
  uint64_t sizes = 0;  // the record's texture and image sizes, packed as sizesOf gives them
  float scale = 0;
  float across[3] = {}, upward[3] = {};
  float u = 0, v = 0;
  // Everything above holds for the next billboard too while the three generations are those
  // of the last one's end and it is the same sprite, record, scale and filter: the usual case,
  // checked with a handful of comparisons.
  uint64_t readyModelView = ~uint64_t{0}, readyTexture = ~uint64_t{0}, readyNormal = ~uint64_t{0};
};
BillboardState last;

// A record's texture and image sizes (four 16-bit fields side by side) as one word.
uint64_t sizesOf(const SpriteRecord& record) {
  static_assert(offsetof(SpriteRecord, textureHeight) == offsetof(SpriteRecord, textureWidth) + 2 &&
                    offsetof(SpriteRecord, width) == offsetof(SpriteRecord, textureWidth) + 4 &&
                    offsetof(SpriteRecord, height) == offsetof(SpriteRecord, textureWidth) + 6,
                "the four sizes lie side by side");
  uint64_t sizes;
  std::memcpy(&sizes, &record.textureWidth, sizeof sizes);
  return sizes;
}

GLint textureParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

#ifndef NDEBUG
// Debug builds compare what was remembered with the GL, so a change that was not noted shows.
void checkRemembered() {
  float view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  assert(std::memcmp(view, last.view, sizeof view) == 0 && "a model-view change was not noted");
  float normal[4];
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  assert(std::memcmp(normal, last.normal, sizeof last.normal) == 0 && "a change of the normal was not noted");
  GLint boundName = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
  assert(static_cast<uint32_t>(boundName) == last.textureName && glIsEnabled(GL_TEXTURE_2D) &&
         textureParameter(GL_TEXTURE_MIN_FILTER) == last.filter &&
         textureParameter(GL_TEXTURE_MAG_FILTER) == last.filter &&
         textureParameter(GL_TEXTURE_WRAP_S) == GL_CLAMP_TO_EDGE &&
         textureParameter(GL_TEXTURE_WRAP_T) == GL_CLAMP_TO_EDGE && "a texture change was not noted");
}
#endif

// The viewing direction as the current normal.
void setNormal(const float* view) {
  const float normal[3] = {view[2], view[6], view[10]};
  if (last.normalGeneration == currentNormalGeneration() && std::memcmp(normal, last.normal, sizeof normal) == 0) {
    return;
  }
  glNormal3fv(normal);
  noteCurrentNormalChange();
  last.normalGeneration = currentNormalGeneration();
  std::memcpy(last.normal, normal, sizeof normal);
}

const float* cameraMatrix() {
  if (last.modelView != modelViewGeneration()) {
    glGetFloatv(GL_MODELVIEW_MATRIX, last.view);
    last.modelView = modelViewGeneration();
  }
  return last.view;
}

// Binds sprite n alone with clamped edges and the smoothing filter. Any change of texture
// state between two fans makes the GL draw what it has gathered, so when the sprite is still
// bound (as for a run of billboards of one sprite) only the settings that differ are made.
void bindForBillboard(OpenGLVerivure& engine, int n, uint32_t texture) {
  const GLint filter = engine.smoothing ? GL_LINEAR : GL_NEAREST;
  if (last.texture == textureGeneration() && last.sprite == n && last.textureName == texture &&
      last.filter == filter) {
    return;
  }
  GLint boundName = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
  if (boundSprite() != n || static_cast<uint32_t>(boundName) != texture || !glIsEnabled(GL_TEXTURE_2D)) {
    bindSprite(engine, n, -1, false);
  }
  // The runtime sets the two filters together and the two wraps together, so one of each
  // tells whether anything needs to change.
  if (textureParameter(GL_TEXTURE_MIN_FILTER) != filter || textureParameter(GL_TEXTURE_WRAP_S) != GL_CLAMP_TO_EDGE) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    noteTextureChange();
  }
  last.texture = textureGeneration();
  last.sprite = n;
  last.textureName = texture;
  last.filter = filter;
}

// Reads the camera, works out the quad's extent and sets the texture and the normal for sprite
// n, unless they are what the last billboard left.
void prepareBillboard(OpenGLVerivure& engine, int n, const SpriteRecord& record, float scale) {
  const float* view = cameraMatrix();
  const uint64_t sizes = sizesOf(record);
  if (last.extentView != last.modelView || last.sizes != sizes || last.scale != scale) {
    // Rows of the rotation: the camera's right, up and viewing direction.
    const float halfWidth = static_cast<float>(record.width >> 2) * scale;
    const float height = static_cast<float>(record.height >> 1) * scale;
    for (int i = 0; i < 3; ++i) {
      last.across[i] = halfWidth * view[4 * i];
      last.upward[i] = height * view[4 * i + 1];
    }
    last.u = (static_cast<float>(record.width) - 0.5f) / record.textureWidth;
    last.v = (static_cast<float>(record.height) - 0.5f) / record.textureHeight;
    last.extentView = last.modelView;
    last.sizes = sizes;
    last.scale = scale;
  }
  bindForBillboard(engine, n, record.texture);
  setNormal(view);
  last.readyModelView = modelViewGeneration();
  last.readyTexture = textureGeneration();
  last.readyNormal = currentNormalGeneration();
}

}  // namespace

void drawBillboard(OpenGLVerivure& engine, int n, float x, float y, float z, float scale) {
  if (!isSpriteNumber(n) || !engine.spriteTable) return;
  const SpriteRecord& record = engine.spriteTable[n];
  if (record.width <= 0 || record.height <= 0) return;
  if (last.readyModelView != modelViewGeneration() || last.readyTexture != textureGeneration() ||
      last.readyNormal != currentNormalGeneration() || last.sprite != n || last.textureName != record.texture ||
      last.sizes != sizesOf(record) || last.scale != scale || last.filter != (engine.smoothing ? GL_LINEAR : GL_NEAREST)) {
    prepareBillboard(engine, n, record, scale);
  }
  const float* across = last.across;
  const float* upward = last.upward;
  const float u = last.u, v = last.v;
  const float leftX = x - across[0], leftY = y - across[1], leftZ = z - across[2];
  const float rightX = x + across[0], rightY = y + across[1], rightZ = z + across[2];
  const float upX = upward[0], upY = upward[1], upZ = upward[2];
#ifndef NDEBUG
  checkRemembered();
#endif
  // Immediate mode rather than a vertex array: the GL gathers consecutive fans with no state
  // change between them into one draw, so a scene of many billboards costs few draws. The
  // corners go straight to the GL; a vertex buffer would only be written and read back.
  glBegin(GL_TRIANGLE_FAN);
  glTexCoord2f(0, 0);
  glVertex3f(leftX, leftY, leftZ);
  glTexCoord2f(u, 0);
  glVertex3f(rightX, rightY, rightZ);
  glTexCoord2f(u, v);
  glVertex3f(rightX + upX, rightY + upY, rightZ + upZ);
  glTexCoord2f(0, v);
  glVertex3f(leftX + upX, leftY + upY, leftZ + upZ);
  glEnd();
  // A font's text is drawn with the nearest filtering its texture was made with; as after a
  // 2D draw of a font sprite, smoothing does not stay on it.
  if (n >= FIRST_FONT_SPRITE && last.filter == GL_LINEAR) restoreFontFilter(n);
}

}  // namespace vantrel
