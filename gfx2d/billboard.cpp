// Billboards: the camera's axes from the model-view matrix, one four-vertex fan.
#include "gfx2d/billboard.h"

#include <GL/gl.h>

#include "gfx2d/texture_store.h"
#include "platform/gl_context.h"

namespace vantrel {

namespace {

GLint textureParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Binds sprite n alone with clamped edges and the smoothing filter. Any change of texture
// state between two fans makes the GL draw what it has gathered, so when the sprite is still
// bound (as for a run of billboards of one sprite) only the settings that differ are made.
void bindForBillboard(OpenGLVerivure& engine, int n, uint32_t texture) {
  GLint boundName = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundName);
  if (boundSprite() != n || static_cast<uint32_t>(boundName) != texture || !glIsEnabled(GL_TEXTURE_2D)) {
    bindSprite(engine, n, -1, false);
  }
  const GLint filter = engine.smoothing ? GL_LINEAR : GL_NEAREST;
  // The runtime sets the two filters together and the two wraps together, so one of each
  // tells whether anything needs to change.
  if (textureParameter(GL_TEXTURE_MIN_FILTER) != filter || textureParameter(GL_TEXTURE_WRAP_S) != GL_CLAMP_TO_EDGE) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

}  // namespace

void drawBillboard(OpenGLVerivure& engine, int n, float x, float y, float z, float scale) {
  if (!isSpriteNumber(n) || !engine.spriteTable || !platform::hasGlContext()) return;
  const SpriteRecord& record = engine.spriteTable[n];
  if (record.width <= 0 || record.height <= 0) return;
  float view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  // Rows of the rotation: the camera's right, up and viewing direction.
  const float right[3] = {view[0], view[4], view[8]};
  const float up[3] = {view[1], view[5], view[9]};
  const float halfWidth = static_cast<float>(record.width >> 2) * scale;
  const float height = static_cast<float>(record.height >> 1) * scale;
  const float u = (static_cast<float>(record.width) - 0.5f) / record.textureWidth;
  const float v = (static_cast<float>(record.height) - 0.5f) / record.textureHeight;
  std::vector<TexturedVertex>& vertices = engine.vertexBuffer;
  vertices.resize(4);
  const float leftX = x - halfWidth * right[0], leftY = y - halfWidth * right[1], leftZ = z - halfWidth * right[2];
  const float rightX = x + halfWidth * right[0], rightY = y + halfWidth * right[1], rightZ = z + halfWidth * right[2];
  const float upX = height * up[0], upY = height * up[1], upZ = height * up[2];
  vertices[0] = {leftX, leftY, leftZ, 0, 0};
  vertices[1] = {rightX, rightY, rightZ, u, 0};
  vertices[2] = {rightX + upX, rightY + upY, rightZ + upZ, u, v};
  vertices[3] = {leftX + upX, leftY + upY, leftZ + upZ, 0, v};

  bindForBillboard(engine, n, record.texture);
  glNormal3f(view[2], view[6], view[10]);
  // Immediate mode rather than a vertex array: the GL gathers consecutive fans with no state
  // change between them into one draw, so a scene of many billboards costs few draws.
  glBegin(GL_TRIANGLE_FAN);
  for (const TexturedVertex& vertex : vertices) {
    glTexCoord2f(vertex.u, vertex.v);
    glVertex3f(vertex.x, vertex.y, vertex.z);
  }
  glEnd();
}

}  // namespace vantrel
