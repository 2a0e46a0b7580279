// The drawing pipeline of meshes: pose, culling, the render buffer, the GL buffers and arrays,
// the textures and effects of the special light, outlines and shadow volumes.
#include "gfx3d/mesh_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "gfx2d/texture_store.h"
#include "gfx3d/object_drawing.h"
#include "gfx3d/object_slot.h"
#include "gfx3d/shadow_volumes.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

constexpr GLsizei STRIDE = sizeof(VertexRecord);
constexpr int BUMP_MAPPING = 1;
constexpr int CEL_SHADING = 2;
constexpr int SHADOW_VOLUMES = 3;
constexpr float THINNEST_OUTLINE = 1e-7f;
constexpr float OUTLINE_FACTOR = 0.003f;
constexpr float SHORTEST_SQUARED = 1e-7f;

const char* at(const char* base, std::size_t offset) { return base + offset; }

void normalise(float v[3]) {
  const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (squared <= SHORTEST_SQUARED) return;
  const float length = std::sqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float columnLength(const Matrix4& m, int column) {
  const float* c = &m.m[column * 4];
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

bool linearPartIsIdentity(const Matrix4& m) {
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      if (m.m[column * 4 + row] != (row == column ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

void carry(const Matrix4& m, const float p[3], float out[3]) {
  const float in[4] = {p[0], p[1], p[2], 1};
  float result[4];
  transformPoint(m, in, result);
  out[0] = result[0], out[1] = result[1], out[2] = result[2];
}

// The first frame's bounds under the composed matrix lie wholly outside the view.
bool outsideView(const Verivure3D& scene, const Matrix4& composed, const Frame& frame) {
  float centre[3];
  carry(composed, frame.boundingCentre, centre);
  const float scale = std::max({columnLength(composed, 0), columnLength(composed, 1), columnLength(composed, 2)});
  return sphereOutsideFrustum(scene.frustumPlanes, centre, frame.boundingRadius * scale);
}

// The mesh's texture numbers made safe to bind: sprite numbers, or indices into the names.
int bindable(const MeshTextures& textures, int number) {
  if (textures.names) return number >= 0 && number < textures.nameCount ? number : -1;
  return isSpriteNumber(number) ? number : -1;
}

void bindMeshTextures(Verivure3D& scene, const MeshTextures& textures, bool firstOnly) {
  const int a = bindable(textures, textures.a);
  const int b = firstOnly ? -1 : bindable(textures, textures.b);
  bindSprite(*scene.renderer, a, b, scene.mipmapping != 0, textures.names);
}

// A blend of two poses changes only the head of each record.
constexpr std::size_t HEAD_BYTES = sizeof(RecordHead);
static_assert(offsetof(VertexRecord, position) == 0 && offsetof(VertexRecord, normal) == 12 &&
                  offsetof(VertexRecord, uv) + 2 * sizeof(float) == HEAD_BYTES,
              "a record starts with its head");

// The frame's packed heads, made from its triangles when missing. Reading 32 bytes a vertex
// from one block instead of the heads of 92-byte records halves what a blend pulls from memory.
const RecordHead* headsOf(const Frame& frame) {
  std::vector<RecordHead>& heads = frame.heads;
  if (heads.size() != frame.triangles.size()) {
    heads.resize(frame.triangles.size());
    for (std::size_t i = 0; i < heads.size(); ++i) std::memcpy(&heads[i], &frame.triangles[i], HEAD_BYTES);
  }
  return heads.data();
}

// Blends the heads of count records of frames a and b into records STRIDE bytes apart from
// out on: the position and normal interpolated, u and v the second frame's plus (du, dv). Four
// lanes at a time; the lanes of u and v take no part of the difference, so a non-finite
// coordinate in the first frame cannot reach them.
void blendHeads(const RecordHead* __restrict a, const RecordHead* __restrict b, char* __restrict out,
                std::size_t count, float weight, float du, float dv) {
  using Lanes = float __attribute__((vector_size(16)));
  using Mask = int32_t __attribute__((vector_size(16)));
  const Lanes allWeighted = {weight, weight, weight, weight};
  const Lanes halfWeighted = {weight, weight, 0, 0};
  const Mask keepDifference = {-1, -1, 0, 0};
  // -0 leaves every value as it is, -0 included.
  const Lanes offset = {-0.0f, -0.0f, du, dv};
  for (std::size_t i = 0; i < count; ++i) {
    Lanes a0, a1, b0, b1;
    std::memcpy(&a0, &a[i], sizeof a0);
    std::memcpy(&a1, &a[i].normal[1], sizeof a1);
    std::memcpy(&b0, &b[i], sizeof b0);
    std::memcpy(&b1, &b[i].normal[1], sizeof b1);
    const Lanes head0 = b0 + (a0 - b0) * allWeighted;
    const Lanes difference = reinterpret_cast<Lanes>(reinterpret_cast<Mask>((a1 - b1) * halfWeighted) & keepDifference);
    const Lanes head1 = b1 + difference + offset;
    std::memcpy(out + i * STRIDE, &head0, sizeof head0);
    std::memcpy(out + i * STRIDE + sizeof head0, &head1, sizeof head1);
  }
}

// Fills the first count vertices of the render buffer with the pose, the texture offset and the
// special light's per-vertex data; with a weight the other fields keep what the buffer holds.
void fillRenderBuffer(const Verivure3D& scene, MeshObjectX& mesh, const Frame& first, const Frame& second,
                      std::size_t count, float weight, int effect, const float light[3]) {
  const VertexRecord* __restrict b = second.triangles.data();
  VertexRecord* __restrict r = mesh.renderBuffer.data();
  const float du = scene.textureOffset[0], dv = scene.textureOffset[1];
  if (weight != 0) {
    blendHeads(headsOf(first), headsOf(second), reinterpret_cast<char*>(r), count, weight, du, dv);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      r[i] = b[i];
      r[i].uv[0] += du;
      r[i].uv[1] += dv;
    }
  }
  if (effect == BUMP_MAPPING) {
    for (std::size_t i = 0; i < count; ++i) {
      float toLight[3] = {light[0] - r[i].position[0], light[1] - r[i].position[1], light[2] - r[i].position[2]};
      normalise(toLight);
      r[i].lightVector[0] = dot3(toLight, r[i].tangent) * 0.5f + 0.5f;
      r[i].lightVector[1] = dot3(toLight, r[i].binormal) * 0.5f + 0.5f;
      r[i].lightVector[2] = dot3(toLight, r[i].normal) * 0.5f + 0.5f;
    }
  } else if (effect == CEL_SHADING) {
    for (std::size_t i = 0; i < count; ++i) {
      const float* p = r[i].position;
      float toLight[3] = {light[0] - p[0], light[1] - p[1], light[2] - p[2]};
      float away[3] = {p[0] - r[i].normal[0], p[1] - r[i].normal[1], p[2] - r[i].normal[2]};
      normalise(toLight);
      normalise(away);
      r[i].binormal[1] = (static_cast<float>(r[i].paletteIndex) + 0.5f) * mesh.celRowHeight;
      r[i].binormal[0] = std::clamp(dot3(toLight, away), 0.05f, 0.95f);
    }
  }
}

void createCelTexture(const Verivure3D& scene, MeshObjectX& mesh, const std::vector<uint8_t>& ramp) {
  CelImage image = celImage(mesh.palette, ramp);
  const bool bgra = scene.renderer->bgraSupported != 0;
  if (bgra) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, bgra ? GL_RGBA8 : GL_RGBA, image.width, image.rows, 0, bgra ? GL_BGRA : GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  noteTextureChange();
  mesh.celTexture = name;
  mesh.celRowHeight = 1.0f / static_cast<float>(image.rows);
}

// Normals, tangents, the cel texture and the edge links the special light's mode needs.
void prepareForLight(Verivure3D& scene, MeshObjectX& mesh, int mode) {
  const int hadNormals = mesh.hasNormals, hadTangents = mesh.hasTangents;
  if (mode == BUMP_MAPPING) {
    computeNormals(mesh, true, scene.normalMode == 2, true);
  } else {
    computeNormals(mesh, true, false, false);
  }
  // New normals or tangents rebuilt the triangles: frame 0's buffer holds the old ones.
  if ((mesh.hasNormals != hadNormals || mesh.hasTangents != hadTangents) && mesh.staticBuffer) {
    glExtensions().glDeleteBuffersARB(1, &mesh.staticBuffer);
    mesh.staticBuffer = 0;
  }
  if (mode == CEL_SHADING && !mesh.celTexture) {
    if (scene.celRamp.empty()) scene.celRamp = defaultCelRamp();
    createCelTexture(scene, mesh, scene.celRamp);
  }
  if (mode == SHADOW_VOLUMES) buildEdgeLinks(mesh);
}

bool buffersAvailable() {
  const GlExtensions& gl = glExtensions();
  return gl.glGenBuffersARB && gl.glBindBufferARB && gl.glBufferDataARB;
}

// Binds the per-draw buffer with room for count vertices (storage made anew only when the size
// changes); true when it can be refilled piece by piece.
bool bindDynamicBuffer(MeshObjectX& mesh, std::size_t count) {
  const GlExtensions& gl = glExtensions();
  const bool made = mesh.dynamicBuffer != 0;
  if (!made) gl.glGenBuffersARB(1, &mesh.dynamicBuffer);
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.dynamicBuffer);
  if (!gl.glBufferSubDataARB || !gl.glGetBufferParameterivARB) return false;
  const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(count * sizeof(VertexRecord));
  GLint size = -1;
  if (made) gl.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
  if (size != bytes) gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, GL_STREAM_DRAW_ARB);
  return true;
}

// Puts the vertex data where the arrays read them: frame 0's buffer (made once), the
// per-draw buffer, or client memory. Returns the base the array offsets add to.
const char* placeVertices(MeshObjectX& mesh, const VertexRecord* data, std::size_t count, bool fromFrameZero) {
  if (!buffersAvailable()) return reinterpret_cast<const char*>(data);
  const GlExtensions& gl = glExtensions();
  const GLsizeiptrARB bytes = static_cast<GLsizeiptrARB>(count * sizeof(VertexRecord));
  if (fromFrameZero) {
    if (!mesh.staticBuffer) {
      gl.glGenBuffersARB(1, &mesh.staticBuffer);
      gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.staticBuffer);
      gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, data, GL_STATIC_DRAW_ARB);
    } else {
      gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.staticBuffer);
    }
  } else {
    if (bindDynamicBuffer(mesh, count)) {
      gl.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, data);
    } else {
      gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, data, GL_STREAM_DRAW_ARB);
    }
    mesh.dynamicBufferMatches = data == mesh.renderBuffer.data() && count == mesh.renderBuffer.size();
  }
  return nullptr;
}

// The per-draw buffer bound and mapped for writing, when it holds the render buffer's records;
// null otherwise.
char* mapMatchingDynamicBuffer(MeshObjectX& mesh) {
  const GlExtensions& gl = glExtensions();
  if (!mesh.dynamicBufferMatches || !mesh.dynamicBuffer || !buffersAvailable() || !gl.glMapBufferARB ||
      !gl.glUnmapBufferARB) {
    return nullptr;
  }
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.dynamicBuffer);
  return static_cast<char*>(gl.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB));
}

// Fills the render buffer and puts it where the arrays read it. outlined: the cel outline
// reads the render buffer after the draw.
const char* fillAndPlace(const Verivure3D& scene, MeshObjectX& mesh, const Frame& first, const Frame& second,
                         std::size_t count, float weight, int effect, bool outlined, const float light[3]) {
  if (mesh.renderBuffer.size() != count) {
    mesh.renderBuffer.assign(second.triangles.begin(), second.triangles.begin() + static_cast<std::ptrdiff_t>(count));
    mesh.dynamicBufferMatches = false;
  }
  // A plain blend writes its heads straight into the per-draw buffer, where the rest of each
  // record is already, instead of filling the render buffer and copying the whole block. The
  // render buffer's heads are then out of date, which nothing notices: every fill writes them
  // again before it reads them or hands them on. Only the outline reads them after the draw.
  if (weight != 0 && effect == 0 && !outlined) {
    if (char* mapped = mapMatchingDynamicBuffer(mesh)) {
      blendHeads(headsOf(first), headsOf(second), mapped, count, weight, scene.textureOffset[0],
                 scene.textureOffset[1]);
      if (glExtensions().glUnmapBufferARB(GL_ARRAY_BUFFER_ARB)) return nullptr;
      // The GL lost the buffer's contents while it was mapped: fill and upload it whole.
      mesh.dynamicBufferMatches = false;
    }
  }
  fillRenderBuffer(scene, mesh, first, second, count, weight, effect, light);
  return placeVertices(mesh, mesh.renderBuffer.data(), count, false);
}

void texCoordsOnUnit(GLenum unit, const char* pointer) {
  const GlExtensions& gl = glExtensions();
  if (gl.glClientActiveTextureARB) gl.glClientActiveTextureARB(unit);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, STRIDE, pointer);
}

void disableArrays(bool multitexture) {
  const GlExtensions& gl = glExtensions();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  if (multitexture) {
    gl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (gl.glBindBufferARB) gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void setDot3Combiner() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_EXT);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

// The distance an outline vertex moves along its normal, in the mesh's coordinates.
float outlineThickness(Verivure3D& scene, const Matrix4& composed, const Frame& frame) {
  float centre[3];
  carry(composed, frame.boundingCentre, centre);
  const float d[3] = {centre[0] - scene.cameraPosition[0], centre[1] - scene.cameraPosition[1],
                      centre[2] - scene.cameraPosition[2]};
  float thickness = std::sqrt(dot3(d, d)) * scene.outlineTan * OUTLINE_FACTOR;
  if (!linearPartIsIdentity(composed)) {
    const float m = (columnLength(composed, 0) + columnLength(composed, 1) + columnLength(composed, 2)) / 3;
    for (int level = 0; level <= scene.transformDepth; ++level) thickness /= m * m;
  }
  return thickness < THINNEST_OUTLINE || !std::isfinite(thickness) ? THINNEST_OUTLINE : thickness;
}

// The render buffer pushed out along its normals, drawn black over its back faces.
void drawOutline(Verivure3D& scene, MeshObjectX& mesh, const MeshTextures& textures, float thickness, bool multitexture) {
  OpenGLVerivure& e = *scene.renderer;
  const int8_t cullMode = scene.cullMode;
  scene.cullMode = static_cast<int8_t>(-cullMode);
  applyCullMode(scene);
  for (VertexRecord& v : mesh.renderBuffer) {
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * thickness;
  }
  const char* base = placeVertices(mesh, mesh.renderBuffer.data(), mesh.renderBuffer.size(), false);
  glVertexPointer(3, GL_FLOAT, STRIDE, base);
  glDisableClientState(GL_COLOR_ARRAY);
  if (multitexture) {
    glActiveTextureCached(GL_TEXTURE1_ARB);
    glDisableCached(GL_TEXTURE_2D);
    glActiveTextureCached(GL_TEXTURE0_ARB);
  }
  bindSprite(e, -1, -1, false);
  if (scene.lightsOn) glDisableCached(GL_LIGHTING);
  glColor4f(0, 0, 0, e.alphaMode);
  glDepthFunc(GL_LEQUAL);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.renderBuffer.size()));
  glDepthFunc(GL_LESS);
  if (scene.lightsOn) glEnableCached(GL_LIGHTING);
  bindMeshTextures(scene, textures, true);
  scene.cullMode = cullMode;
  applyCullMode(scene);
}

// The special light's position in the mesh's coordinates; false when the transform has no
// inverse (the mesh is flattened to nothing).
bool lightInMesh(const Verivure3D& scene, const Matrix4& composed, float light[3]) {
  Matrix4 inverse;
  if (!invertMatrix(composed, inverse)) return false;
  carry(inverse, scene.specialLightPosition, light);
  return true;
}

void drawShadowOf(Verivure3D& scene, MeshObjectX& mesh, const Frame& frame, const Matrix4& composed) {
  float light[3];
  if (!lightInMesh(scene, composed, light) || mesh.edgeLinks.empty()) return;
  computeFacingFlags(mesh, frame, light);
  bindSprite(*scene.renderer, -1, -1, false);
  if (scene.lightsOn) glDisableCached(GL_LIGHTING);
  glEnableCached(GL_CULL_FACE);
  // Triangles face the way the mesh's normals say: clockwise fronts.
  glFrontFace(GL_CW);
  glDepthFunc(GL_LESS);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(composed.m);
  drawShadowVolume(mesh, frame, light);
  glPopMatrix();
  noteModelViewChange();
  glCullFace(GL_BACK);
  applyCullMode(scene);
  if (scene.lightsOn) glEnableCached(GL_LIGHTING);
}

}  // namespace

FramePose framePose(int a, int b, float position, bool interpolate, int frameCount) {
  FramePose pose;
  if (!std::isfinite(position)) position = 0;
  if (interpolate) {
    float t = position;
    if (t > 1 || t < 0) t = std::fabs(t - std::trunc(t));
    // Kept within one frame of the range, where the clamping below gives the same pair.
    const double k = std::clamp(a + (static_cast<double>(b) - a) * t, -1.0, static_cast<double>(frameCount));
    const int l = static_cast<int>(std::trunc(k));
    const float fraction = static_cast<float>(k - l);
    if (a < b) {
      pose = {l, l + 1, 1 - fraction};
    } else if (a > b) {
      pose = {l + 1, l, fraction};
    } else {
      pose = {a, b, 0};
    }
  } else {
    pose = {b, a, position};
  }
  const int last = std::max(frameCount - 1, 0);
  pose.first = std::clamp(pose.first, 0, last);
  pose.second = std::clamp(pose.second, 0, last);
  return pose;
}

const std::vector<uint8_t>& defaultCelRamp() {
  static const std::vector<uint8_t> RAMP = {100, 160, 160, 160, 160, 160, 160, 207,
                                            255, 255, 255, 255, 255, 255, 255, 255};
  return RAMP;
}

CelImage celImage(const std::vector<int32_t>& palette, const std::vector<uint8_t>& ramp) {
  CelImage image;
  const int paletteSize = static_cast<int>(palette.size());
  int rows = 1;
  while (rows < paletteSize && rows <= 32767) rows *= 2;
  image.rows = rows > 32767 ? paletteSize : rows;
  const int rampLength = static_cast<int>(ramp.size());
  image.width = 64;
  while (image.width < 4 * rampLength && image.width < 512) image.width *= 2;
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.rows) * 4);
  for (int row = 0; row < image.rows; ++row) {
    const int32_t colour = palette.empty() ? -1 : palette[static_cast<std::size_t>(row < paletteSize ? row : 0)];
    const bool grey = colour >= -4 && colour <= -1;
    const int components[3] = {colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff};
    uint8_t* texel = &image.rgba[static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) * 4];
    for (int column = 0; column < image.width; ++column, texel += 4) {
      const int value = rampLength ? ramp[static_cast<std::size_t>(column * rampLength / image.width)] : 255;
      for (int c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>(grey ? value : components[c] * value / 255);
      texel[3] = 255;
    }
  }
  return image;
}

void drawMesh(Verivure3D& scene, MeshObjectX& mesh, int a, int b, float position, bool interpolate,
              const MeshTextures& textures) {
  if (mesh.frames.empty() || mesh.frames[0].nodes.empty() || mesh.frames[0].triangles.empty()) return;
  const FramePose pose = framePose(a, b, position, interpolate, static_cast<int>(mesh.frames.size()));
  const Matrix4& composed = currentTransform(scene);
  const int mode = scene.specialLightOn ? scene.specialLightMode : 0;
  if (mode != SHADOW_VOLUMES && outsideView(scene, composed, mesh.frames[static_cast<std::size_t>(pose.first)])) return;

  OpenGLVerivure& e = *scene.renderer;
  glColor4f(1, 1, 1, e.alphaMode);
  glEnableCached(GL_COLOR_MATERIAL);
  if (mode) prepareForLight(scene, mesh, mode);
  if (mesh.renderBuffer.empty()) mesh.build();
  const Frame& first = mesh.frames[static_cast<std::size_t>(pose.first)];
  const Frame& second = mesh.frames[static_cast<std::size_t>(pose.second)];

  if (mode == SHADOW_VOLUMES) {
    drawShadowOf(scene, mesh, first, composed);
    glDisableCached(GL_COLOR_MATERIAL);
    return;
  }
  const GlExtensions& gl = glExtensions();
  const bool multitexture = gl.glActiveTextureARB && gl.glClientActiveTextureARB;
  // Without the second unit the effects draw as plain meshes.
  const int effect = multitexture ? mode : 0;
  float light[3] = {0, 0, 0};
  if (mode && !lightInMesh(scene, composed, light)) {
    glDisableCached(GL_COLOR_MATERIAL);
    return;
  }

  const std::size_t count = std::min(first.triangles.size(), second.triangles.size());
  const bool offset = scene.textureOffset[0] != 0 || scene.textureOffset[1] != 0;
  const bool fill = mode != 0 || pose.weight != 0 || offset;
  const bool outlined = mode == CEL_SHADING && scene.cullMode != 0 && scene.cullModeChosen;
  const char* base = fill ? fillAndPlace(scene, mesh, first, second, count, pose.weight, effect, outlined, light)
                          : placeVertices(mesh, second.triangles.data(), count, pose.second == 0);

  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, STRIDE, at(base, offsetof(VertexRecord, position)));
  const bool bothTextures = bindable(textures, textures.a) >= 0 && bindable(textures, textures.b) >= 0;
  if (effect == CEL_SHADING) {
    bindMeshTextures(scene, textures, true);
    if (bindable(textures, textures.a) >= 0) texCoordsOnUnit(GL_TEXTURE0_ARB, at(base, offsetof(VertexRecord, uv)));
    glActiveTextureCached(GL_TEXTURE1_ARB);
    glEnableCached(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mesh.celTexture);
    glActiveTextureCached(GL_TEXTURE0_ARB);
    texCoordsOnUnit(GL_TEXTURE1_ARB, at(base, offsetof(VertexRecord, binormal)));
    gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  } else {
    bindMeshTextures(scene, textures, false);
    if (bindable(textures, textures.a) >= 0) {
      texCoordsOnUnit(GL_TEXTURE0_ARB, at(base, offsetof(VertexRecord, uv)));
      if (multitexture && bothTextures) {
        texCoordsOnUnit(GL_TEXTURE1_ARB, at(base, offsetof(VertexRecord, uv)));
        gl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
    }
    if (effect == BUMP_MAPPING) {
      setDot3Combiner();
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(3, GL_FLOAT, STRIDE, at(base, offsetof(VertexRecord, lightVector)));
    } else if (mesh.useColourArray) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, STRIDE, at(base, offsetof(VertexRecord, colourFloats)));
    }
  }

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(composed.m);
  if (scene.lightsOn || scene.environmentMapping) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, STRIDE, at(base, offsetof(VertexRecord, normal)));
  }
  if (scene.environmentMapping) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnableCached(GL_TEXTURE_GEN_S);
    glEnableCached(GL_TEXTURE_GEN_T);
  }
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  if (scene.environmentMapping) {
    glDisableCached(GL_TEXTURE_GEN_S);
    glDisableCached(GL_TEXTURE_GEN_T);
  }
  if (outlined) {
    const float thickness = outlineThickness(scene, composed, first);
    if (thickness <= first.boundingRadius * 0.5f) drawOutline(scene, mesh, textures, thickness, multitexture);
  }
  disableArrays(multitexture);

  if (multitexture) {
    glActiveTextureCached(GL_TEXTURE1_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The cel texture leaves the second unit off.
    if (effect == CEL_SHADING) glDisableCached(GL_TEXTURE_2D);
    glActiveTextureCached(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  glPopMatrix();
  // Textures were bound on both units here, and a normal array leaves the current normal
  // undefined.
  noteModelViewChange();
  noteTextureChange();
  noteCurrentNormalChange();
  glDisableCached(GL_COLOR_MATERIAL);
  glColor4f(1, 1, 1, e.alphaMode);
}

void drawObject(int slotIndex, int frameA, int frameB, double position, int interpolate) {
  Verivure3D* scene = scene3D();
  ObjectSlot* slot = objectSlot(slotIndex);
  if (!scene || !slot || !sceneCanDraw(*scene)) return;
  const float x = static_cast<float>(position);
  if (slot->multiMesh) {
    for (MeshObjectX& mesh : slot->meshes) {
      MeshTextures textures;
      if (!slot->textures.empty()) {
        textures = {mesh.textureA, mesh.textureB, slot->textures.data(), static_cast<int>(slot->textures.size())};
      }
      drawMesh(*scene, mesh, frameA, frameB, x, interpolate != 0, textures);
    }
    return;
  }
  const MeshTextures textures{scene->objectTextures[0], scene->objectTextures[1], nullptr, 0};
  for (MeshObjectX& mesh : slot->meshes) drawMesh(*scene, mesh, frameA, frameB, x, interpolate != 0, textures);
}

void drawObjectFrame(int slot, int frame) { drawObject(slot, frame, frame, 0, 0); }

void setCelShadingRamp(DoubleArray& ramp) {
  // An empty array fails here as any access to a missing element does.
  if (ramp.count <= 0) element(ramp, 0);
  Verivure3D* scene = scene3D();
  if (!scene) return;
  scene->celRamp.clear();
  for (int32_t i = 0; i < ramp.count; ++i) {
    const double scaled = std::trunc(ramp.elements[i] * 255);
    // The low byte of the integer; values beyond the int range wrap like their low bits.
    const int64_t whole = std::isfinite(scaled) && std::fabs(scaled) < 9.0e18 ? static_cast<int64_t>(scaled) : 0;
    scene->celRamp.push_back(static_cast<uint8_t>(whole & 0xff));
  }
  for (ObjectSlot& slot : scene->slots) {
    for (MeshObjectX& mesh : slot.meshes) {
      if (!mesh.celTexture) continue;
      if (sceneCanDraw(*scene)) glDeleteTextures(1, &mesh.celTexture);
      mesh.celTexture = 0;
      noteTextureChange();
    }
  }
}

}  // namespace vantrel
