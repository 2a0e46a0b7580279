// Billboards: the camera's axes from the model-view matrix, one four-vertex fan.
#include "gfx2d/billboard.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx2d/texture_store.h"
#include "platform/gl_context.h"
#include "window/gl_extensions.h"

namespace vantrel {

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

  bindSprite(engine, n, -1, false);
  const GLint filter = engine.smoothing ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glNormal3f(view[2], view[6], view[10]);
  if (glExtensions().glClientActiveTextureARB) glExtensions().glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TexturedVertex), &vertices[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TexturedVertex), &vertices[0].u);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace vantrel
