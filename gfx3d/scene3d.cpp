// The scene object, entering and leaving 3D, the camera, the transform stack, culling, depth,
// the shadow pass's end and the conversions between world and screen positions.
#include "gfx3d/scene3d.h"

#include <GL/gl.h>

#include <cmath>

#include "core/errors.h"
#include "gfx2d/framebuffers.h"
#include "gfx2d/texture_store.h"
#include "platform/gl_context.h"
#include "window/gl_state_cache.h"
#include "window/screen_orientation.h"

namespace vantrel {

namespace {

// The one scene that scene3D returns. createScene3D makes it only while it is null and
// destroyScene3D deletes it and nulls it again; every command below returns at once while it is
// null.
Verivure3D* theScene = nullptr;

// The angle that replaces larger outline angles: 89 degrees in radians.
constexpr float OUTLINE_ANGLE_LIMIT = 1.5533430576324463f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float PI = 3.14159265358979f;

// False at the first NaN or infinity; an empty list gives true.
bool allFinite(std::initializer_list<float> values) {
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// Checks every value of a.m, so a projection or view built from extreme inputs is refused before
// it reaches the scene.
bool matrixFinite(const Matrix4& a) {
  for (float value : a.m) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// An empty level adds nothing: no rotations or matrices, scale 1 and position 0. Its composed
// matrix is therefore exactly its input and can be stored as valid at once, which spares
// currentTransform any work.
void resetLevel(TransformLevel& level, const Matrix4& input) {
  level.matrixCount = 0;
  level.rotationCount = 0;
  for (float& value : level.scale) value = 1;
  for (float& value : level.position) value = 0;
  level.composed = input;
  level.composedValid = 1;
}

void resetTransformStack(Verivure3D& scene) {
  scene.transformDepth = 0;
  resetLevel(scene.transformStack[0], identityMatrix());
}

// The matrix a level builds on: identity for the bottom level, else the parent's composed matrix.
// That matrix must be up to date, which is why pushTransform composes the current level before
// raising the depth; only the current level can be changed, so it stays valid while the child is
// in use.
const Matrix4& levelInput(Verivure3D& scene, int depth) {
  static const Matrix4 IDENTITY = identityMatrix();
  return depth == 0 ? IDENTITY : scene.transformStack[depth - 1].composed;
}

// The planes come from projection times view, and projectionMatrix already holds the orientation
// turn.
void updateFrustumPlanes(Verivure3D& scene) {
  frustumPlanes(multiply(scene.projectionMatrix, scene.viewMatrix), scene.frustumPlanes);
}

// Without a window or context only the GL upload is skipped; callers have already updated the
// scene's own view.
void loadView(Verivure3D& scene) {
  if (!sceneCanDraw(scene)) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(scene.viewMatrix.m);
  noteModelViewChange();
}

// The GL viewport of the program's viewport rectangle, turned by the orientation the same
// way the 2D viewport is.
void setOrientedViewport(const OpenGLVerivure& e) {
  const GlViewportRect rect = orientedViewport(e.orientation, e.viewportX, e.viewportY, e.viewportWidth,
                                               e.viewportHeight, e.screenWidth, e.screenHeight);
  glViewport(rect.x, rect.y, rect.width, rect.height);
}

// The height of the current drawing target: an off-screen surface's image, else the window.
void enter3DState(Verivure3D& scene, const Matrix4& turn) {
  // A renderTarget of -1 means the window, whose viewport is turned by the orientation; a surface
  // gets its own viewport and, from begin3D, an identity turn.
  OpenGLVerivure& e = *scene.renderer;
  // On a surface the viewport's rows count in its own picture (or in the window while the
  // surface falls back to the back buffer); the projection below replaces the 2D one.
  if (e.renderTarget == -1) {
    setOrientedViewport(e);
  } else {
    setSurfaceViewport(e, e.viewportX, e.viewportY, e.viewportWidth, e.viewportHeight);
  }
  glMatrixMode(GL_PROJECTION);
  // Loading turn and then multiplying leaves turn times screenProjection in GL, the same product
  // begin3D stores as projectionMatrix.
  glLoadMatrixf(turn.m);
  glMultMatrixf(scene.screenProjection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  noteModelViewChange();
  glEnableCached(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glDisableCached(GL_FOG);
  glDisableCached(GL_LINE_SMOOTH);
  glDisableCached(GL_POINT_SMOOTH);
  glDisableCached(GL_POLYGON_SMOOTH);
  glDisableCached(GL_POLYGON_OFFSET_POINT);
  glDisableCached(GL_AUTO_NORMAL);
  glDisableCached(GL_STENCIL_TEST);
  glDisableCached(GL_NORMALIZE);
  glDisableCached(GL_LIGHTING);
  // Lights left on by an earlier scene would otherwise shine again with the next light set.
  for (int light = 0; light < GL_LIGHT_COUNT; ++light) {
    // Only lights whose bit is set in lightsOn are switched off, so this must run before begin3D
    // clears lightsOn.
    if (scene.lightsOn & (1u << light)) glDisable(GL_LIGHT0 + light);
  }
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glShadeModel(GL_SMOOTH);
  glEnableCached(GL_DITHER);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  glEnableCached(GL_DEPTH_TEST);
  // With GL_LESS a fragment is kept only when it is nearer than the stored depth, which begin3D
  // has just cleared.
  glDepthFunc(GL_LESS);
}

// A negative shaderProgram means no shader is in use. Otherwise sampler TextureID1 reads texture
// unit 0 and TextureID2 reads unit 1.
void setSamplerUniforms(const Verivure3D& scene) {
  if (scene.shaderProgram < 0) return;
  setShaderUniformInt("TextureID1", 0);
  setShaderUniformInt("TextureID2", 1);
}

// The program's array as a one-dimensional array of 16 values, resized when it is not;
// element access reports and ends the program when that leaves no storage.
void storeMatrix(DoubleArray& array, const Matrix4& matrix) {
  // Redimensions only when the shape differs, so an array that is already [16] keeps its storage.
  if (array.dimensionCount != 1 || array.sizes[0] != 16) redimension(array, 16);
  for (int i = 0; i < 16; ++i) element(array, i) = matrix.m[i];
}

}  // namespace

// Registers itself with its renderer so that renderer3D points back to this scene, and starts with
// an identity transform stack.
Verivure3D::Verivure3D(OpenGLVerivure* owner) : slots(OBJECT_SLOT_COUNT), renderer(owner) {
  if (renderer) renderer->renderer3D = this;
  resetTransformStack(*this);
}

Verivure3D::~Verivure3D() {
  // Unhooks only when the renderer still points here, so a scene registered later on the same
  // renderer stays attached.
  if (renderer && renderer->renderer3D == this) renderer->renderer3D = nullptr;
}

Verivure3D* scene3D() { return theScene; }

void createScene3D() {
  if (!theScene) theScene = new Verivure3D(engine());
}

void destroyScene3D() {
  delete theScene;
  theScene = nullptr;
}

// GL calls need a renderer, its window and a current GL context. Commands keep updating scene
// state even when this is false.
bool sceneCanDraw(const Verivure3D& scene) {
  return scene.renderer && scene.renderer->window && platform::hasGlContext();
}

// Composes lazily: input, then each multiplied matrix in order, then translation, rotations from
// last to first, then scale. Rotations added A then B give ...·B·A·S, so a point is scaled, turned
// by A, then by B, and then moved.
const Matrix4& currentTransform(Verivure3D& scene) {
  TransformLevel& level = scene.transformStack[scene.transformDepth];
  if (level.composedValid) return level.composed;
  Matrix4 m = levelInput(scene, scene.transformDepth);
  for (int i = 0; i < level.matrixCount; ++i) m = multiply(m, level.matrices[i]);
  const float* p = level.position;
  // A zero translation or a unit scale is skipped rather than multiplied in.
  if (p[0] != 0 || p[1] != 0 || p[2] != 0) m = multiply(m, translationMatrix(p[0], p[1], p[2]));
  for (int i = level.rotationCount - 1; i >= 0; --i) {
    const float* r = level.rotations[i];
    m = multiply(m, rotationMatrix(r[0], r[1], r[2], r[3]));
  }
  const float* s = level.scale;
  if (s[0] != 1 || s[1] != 1 || s[2] != 1) m = multiply(m, scaleMatrix(s[0], s[1], s[2]));
  level.composed = m;
  level.composedValid = 1;
  return level.composed;
}

// Uses screenProjection without the orientation turn, so projected positions are in the program's
// own unturned viewport coordinates.
Matrix4 screenClipMatrix(const Verivure3D& scene) { return multiply(scene.screenProjection, scene.viewMatrix); }

void applyCullMode(const Verivure3D& scene) {
  if (!sceneCanDraw(scene)) return;
  // Mode 0 switches culling off. Otherwise back faces are culled, with clockwise front faces for a
  // positive mode and counter-clockwise ones for a negative mode.
  if (scene.cullMode == 0) {
    glDisableCached(GL_CULL_FACE);
    return;
  }
  glEnableCached(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(scene.cullMode > 0 ? GL_CW : GL_CCW);
}

void resetSceneAfterPresent() {
  if (!theScene) return;
  theScene->mipmapping = 0;
  useShader(-1);
}

// The half-height d of the near rectangle is n times polynomialTangent of half the field of view
// in radians. For a viewport of 800 x 600 the aspect is 1.333, so x spans ±1.333d and y spans ±d.
// A negative field of view gives an orthographic box using its absolute value, made 100 times
// larger.
void begin3D(double nearValue, double farValue, double fieldOfView) {
  Verivure3D* scene = scene3D();
  if (!scene || !scene->renderer) return;
  OpenGLVerivure& e = *scene->renderer;
  const float n = static_cast<float>(nearValue);
  const float f = static_cast<float>(farValue);
  const float v = static_cast<float>(fieldOfView);
  // Refuses non-finite values, a near distance of 0, near equal to far, a field of view of 0 and
  // an empty viewport.
  if (!allFinite({n, f, v}) || n == 0 || n == f || v == 0 || e.viewportWidth <= 0 || e.viewportHeight <= 0) return;
  const float aspect = static_cast<float>(e.viewportWidth) / static_cast<float>(e.viewportHeight);
  Matrix4 projection;
  if (v > 0) {
    const float d = n * polynomialTangent(v * PI / 360);
    projection = frustumMatrix(-aspect * d, aspect * d, -d, d, n, f);
  } else {
    const float d = n * polynomialTangent(-v * PI / 360) * 100;
    projection = orthographicMatrix(-aspect * d, aspect * d, -d, d, n, f);
  }
  // Everything before this point only fills locals, so a refused call leaves the earlier scene and
  // GL state untouched.
  if (!matrixFinite(projection)) return;

  e.clearDepthOnce = 1;
  endShadowPass();
  const bool drawing = sceneCanDraw(*scene);
  if (drawing) glClear(GL_DEPTH_BUFFER_BIT);
  // The outline angle is the field of view plus 5 degrees, capped at 89 degrees. For example, 60
  // gives 65 degrees, while 90 gives 95, which is over 89 and so uses the limit. Orthographic
  // views always use the limit.
  const float outlineAngle = (v + 5) > 89 ? OUTLINE_ANGLE_LIMIT : (v + 5) * DEGREES_TO_RADIANS;
  scene->outlineTan = v > 0 ? std::tan(outlineAngle) : std::tan(OUTLINE_ANGLE_LIMIT);
  scene->cameraUp[0] = 0, scene->cameraUp[1] = 1, scene->cameraUp[2] = 0;
  scene->nearPlane = n;
  scene->farPlane = f;
  // Only the window is turned by the orientation; a surface's projection gets identity.
  const Matrix4 turn = e.renderTarget == -1 ? orientationTurn(e.orientation) : identityMatrix();
  scene->screenProjection = projection;
  scene->projectionMatrix = multiply(turn, projection);
  if (drawing) enter3DState(*scene, turn);

  // Must follow enter3DState, which reads lightsOn to switch off the previous scene's lights.
  scene->lightsOn = 0;
  scene->specialLightOn = 0;
  scene->environmentMapping = 0;
  resetTransformStack(*scene);
  // Culling is on with counter-clockwise front faces, and the mode says so.
  scene->cullMode = -1;
  // Marks the culling mode as the default rather than one chosen with setCullMode.
  scene->cullModeChosen = 0;
  scene->textureOffset[0] = scene->textureOffset[1] = 0;
  // A value of -1 means no texture, matching the -1, -1 bound just below.
  scene->objectTextures[0] = scene->objectTextures[1] = -1;
  if (drawing) bindSprite(e, -1, -1, scene->mipmapping != 0);
  // The default camera sits at the origin, looking down -z with +y up.
  const float eye[3] = {0, 0, 0}, target[3] = {0, 0, -1};
  for (int i = 0; i < 3; ++i) scene->cameraPosition[i] = eye[i], scene->cameraTarget[i] = target[i];
  lookAtMatrix(eye, target, scene->cameraUp, scene->viewMatrix);
  loadView(*scene);
  updateFrustumPlanes(*scene);
  setSamplerUniforms(*scene);
}

void end3D() {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  endShadowPass();
  resetRenderState(scene->renderer);
}

void clearDepthBuffer() {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  endShadowPass();
  if (sceneCanDraw(*scene)) glClear(GL_DEPTH_BUFFER_BIT);
}

void setCamera(double x, double y, double z, double targetX, double targetY, double targetZ) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  const float eye[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  const float target[3] = {static_cast<float>(targetX), static_cast<float>(targetY), static_cast<float>(targetZ)};
  if (!allFinite({eye[0], eye[1], eye[2], target[0], target[1], target[2]})) return;
  Matrix4 view;
  // When lookAtMatrix fails or the result is not finite, the previous camera stays. On success any
  // transforms set earlier are discarded.
  if (!lookAtMatrix(eye, target, scene->cameraUp, view) || !matrixFinite(view)) return;
  for (int i = 0; i < 3; ++i) scene->cameraPosition[i] = eye[i], scene->cameraTarget[i] = target[i];
  scene->viewMatrix = view;
  loadView(*scene);
  resetTransformStack(*scene);
  updateFrustumPlanes(*scene);
}

// The up vector is only stored, without checks; it takes effect at the next setCamera. begin3D
// puts it back to (0, 1, 0).
void setCameraUp(double x, double y, double z) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  scene->cameraUp[0] = static_cast<float>(x);
  scene->cameraUp[1] = static_cast<float>(y);
  scene->cameraUp[2] = static_cast<float>(z);
}

void setTextureOffset(double u, double v) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  scene->textureOffset[0] = static_cast<float>(u);
  scene->textureOffset[1] = static_cast<float>(v);
}

void setObjectTextures(int textureA, int textureB) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  scene->objectTextures[0] = textureA;
  scene->objectTextures[1] = textureB;
  if (!sceneCanDraw(*scene)) return;
  // Numbers outside the sprite table bind nothing rather than reading past it.
  bindSprite(*scene->renderer, isSpriteNumber(textureA) ? textureA : -1, isSpriteNumber(textureB) ? textureB : -1,
             scene->mipmapping != 0);
  // Filters are set only for a valid first texture. Smoothing picks linear filtering, otherwise
  // nearest. With mipmapping the minifying filter is trilinear or nearest-level instead.
  if (isSpriteNumber(textureA)) {
    const GLint filter = scene->renderer->smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    scene->mipmapping ? (scene->renderer->smoothing ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                      : filter);
    noteTextureChange();
  }
  setSamplerUniforms(*scene);
}

void setTextureMipmapping(int flag) {
  if (Verivure3D* scene = scene3D()) scene->mipmapping = flag ? 1 : 0;
}

void setNormalMode(int mode) {
  // In C++ the remainder keeps the sign of the dividend: 4 gives 1 and -1 gives -1.
  if (Verivure3D* scene = scene3D()) scene->normalMode = mode % 3;
}

void setCullMode(int mode) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  // Only the sign is kept, so 7 is stored as 1 and -3 as -1.
  scene->cullMode = static_cast<int8_t>(mode > 0 ? 1 : (mode < 0 ? -1 : 0));
  scene->cullModeChosen = 1;
  applyCullMode(*scene);
}

// Changes only GL state, with nothing stored in the scene; the next begin3D switches depth testing
// back on.
void setDepthTest(int on) {
  Verivure3D* scene = scene3D();
  if (!scene || !sceneCanDraw(*scene)) return;
  if (on) {
    glEnableCached(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
  } else {
    glDisableCached(GL_DEPTH_TEST);
  }
}

void setEnvironmentMapping(int on) {
  if (Verivure3D* scene = scene3D()) scene->environmentMapping = on ? 1 : 0;
}

void pushTransform() {
  Verivure3D* scene = scene3D();
  // At the top level the push does nothing, and the next pop then leaves the level below the top.
  if (!scene || scene->transformDepth >= TRANSFORM_LEVEL_COUNT - 1) return;
  currentTransform(*scene);
  ++scene->transformDepth;
  resetLevel(scene->transformStack[scene->transformDepth], levelInput(*scene, scene->transformDepth));
}

void popTransform() {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  // Popping at depth 0 resets the base level to identity instead.
  if (scene->transformDepth > 0) {
    --scene->transformDepth;
  } else {
    resetLevel(scene->transformStack[0], identityMatrix());
  }
}

void setTransformPosition(double x, double y, double z) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  TransformLevel& level = scene->transformStack[scene->transformDepth];
  // Setting the position throws away the level's rotations and matrices but keeps its scale.
  // setTransformScale likewise keeps the position.
  level.rotationCount = 0;
  level.matrixCount = 0;
  level.position[0] = static_cast<float>(x);
  level.position[1] = static_cast<float>(y);
  level.position[2] = static_cast<float>(z);
  level.composedValid = 0;
}

void setTransformScale(double x, double y, double z) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  TransformLevel& level = scene->transformStack[scene->transformDepth];
  level.rotationCount = 0;
  level.matrixCount = 0;
  level.scale[0] = static_cast<float>(x);
  level.scale[1] = static_cast<float>(y);
  level.scale[2] = static_cast<float>(z);
  level.composedValid = 0;
}

void addTransformRotation(double angle, double x, double y, double z) {
  Verivure3D* scene = scene3D();
  if (!scene) return;
  TransformLevel& level = scene->transformStack[scene->transformDepth];
  // Rotations beyond LEVEL_ROTATION_LIMIT are dropped without notice.
  if (level.rotationCount >= LEVEL_ROTATION_LIMIT) return;
  float* rotation = level.rotations[level.rotationCount++];
  rotation[0] = static_cast<float>(angle);
  rotation[1] = static_cast<float>(x);
  rotation[2] = static_cast<float>(y);
  rotation[3] = static_cast<float>(z);
  level.composedValid = 0;
}

void multiplyTransform(const DoubleArray& matrix) {
  Verivure3D* scene = scene3D();
  // Needs a one-dimensional array of 16 values with storage. Values are narrowed to float and
  // copied in the order of Matrix4::m.
  if (!scene || matrix.dimensionCount != 1 || matrix.sizes[0] != 16 || !matrix.elements) return;
  TransformLevel& level = scene->transformStack[scene->transformDepth];
  if (level.matrixCount >= LEVEL_MATRIX_LIMIT) return;
  Matrix4& target = level.matrices[level.matrixCount++];
  for (int i = 0; i < 16; ++i) target.m[i] = static_cast<float>(matrix.elements[i]);
  level.composedValid = 0;
}

void getCameraMatrix(DoubleArray& matrix) {
  if (Verivure3D* scene = scene3D()) storeMatrix(matrix, scene->viewMatrix);
}

void getTransformMatrix(DoubleArray& matrix) {
  if (Verivure3D* scene = scene3D()) storeMatrix(matrix, currentTransform(*scene));
}

// Fails when the clip w is 0. Normalised x maps -1..1 onto the viewport's width, and y is flipped
// so that +1 is the top row. With a viewport at (0, 0) of 800 x 600, normalised (0, 0) lands at
// (400, 300). depth is in 0..1.
bool projectToScreen(double x, double y, double z, double& screenX, double& screenY, double& depth) {
  Verivure3D* scene = scene3D();
  if (!scene || !scene->renderer) return false;
  const OpenGLVerivure& e = *scene->renderer;
  const float point[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1};
  float clip[4];
  transformPoint(screenClipMatrix(*scene), point, clip);
  if (clip[3] == 0) return false;
  const double nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
  screenX = e.viewportX + (nx + 1) * e.viewportWidth / 2;
  screenY = e.viewportY + (1 - ny) * e.viewportHeight / 2;
  depth = (nz + 1) / 2;
  return true;
}

// Reverses projectToScreen and takes depth in its 0..1 range. Fails on an empty viewport, a matrix
// that cannot be inverted, or a w of 0.
bool unprojectFromScreen(double screenX, double screenY, double depth, double& x, double& y, double& z) {
  Verivure3D* scene = scene3D();
  if (!scene || !scene->renderer) return false;
  const OpenGLVerivure& e = *scene->renderer;
  if (e.viewportWidth <= 0 || e.viewportHeight <= 0) return false;
  Matrix4 inverse;
  if (!invertMatrix(screenClipMatrix(*scene), inverse)) return false;
  const float ndc[4] = {static_cast<float>((screenX - e.viewportX) * 2 / e.viewportWidth - 1),
                        static_cast<float>(1 - (screenY - e.viewportY) * 2 / e.viewportHeight),
                        static_cast<float>(depth * 2 - 1), 1};
  float world[4];
  transformPoint(inverse, ndc, world);
  if (world[3] == 0) return false;
  x = world[0] / world[3];
  y = world[1] / world[3];
  z = world[2] / world[3];
  return true;
}

}  // namespace vantrel
