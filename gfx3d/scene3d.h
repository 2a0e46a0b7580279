// Verivure3D: the one 3D scene object, with its projection and camera, the frustum planes, the
// transform stack, lights, fog, culling, the stencil shadow pass, the shader table and the
// object slots; and the scene commands of the runtime. Commands take the program's doubles
// and turn them into floats; they do nothing before the scene exists, and without a window
// they keep the scene's numbers without drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/array_value.h"
#include "core/string_value.h"
#include "gfx3d/object_slot.h"
#include "gfx3d/scene_math.h"
#include "window/engine.h"

namespace vantrel {

constexpr int TRANSFORM_LEVEL_COUNT = 16;
constexpr int LEVEL_ROTATION_LIMIT = 16;
constexpr int LEVEL_MATRIX_LIMIT = 16;
constexpr int SHADER_ENTRY_COUNT = 255;
constexpr int GL_LIGHT_COUNT = 8;

struct TransformLevel {
  int matrixCount = 0;
  int rotationCount = 0;
  float rotations[LEVEL_ROTATION_LIMIT][4] = {};  // angle in degrees, axis x, y, z
  float scale[3] = {1, 1, 1};
  float position[3] = {0, 0, 0};
  Matrix4 matrices[LEVEL_MATRIX_LIMIT] = {};
  Matrix4 composed = identityMatrix();
  int composedValid = 1;
};

struct ShaderEntry {
  uint32_t program = 0;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
};

class Verivure3D {
 public:
  // Stores itself as the renderer's 3D renderer.
  explicit Verivure3D(OpenGLVerivure* renderer);
  virtual ~Verivure3D();
  Verivure3D(const Verivure3D&) = delete;
  Verivure3D& operator=(const Verivure3D&) = delete;

  std::vector<ObjectSlot> slots;  // OBJECT_SLOT_COUNT
  int buildSlot = -1;             // the slot between startObject and endObject, -1 when none
  int buildFrame = 0;
  std::vector<uint8_t> celRamp;   // setCelShadingRamp's bytes; empty until set or first needed
  int lastHitTriangle = -1;       // first-vertex index of the last query's triangle, -1 = none
  float frustumPlanes[6][4] = {};
  ShaderEntry shaderTable[SHADER_ENTRY_COUNT] = {};
  int shaderProgram = -1;
  uint8_t shadowPassActive = 0;
  int8_t cullMode = 0;
  // setCullMode ran since begin3D. begin3D culls counter-clockwise back faces and says so in
  // cullMode, but the cel outline waits for the program to choose a mode.
  uint8_t cullModeChosen = 0;
  TransformLevel transformStack[TRANSFORM_LEVEL_COUNT];
  int transformDepth = 0;
  Matrix4 projectionMatrix = identityMatrix();  // as loaded into GL, with the orientation turn
  Matrix4 viewMatrix = identityMatrix();
  float textureOffset[2] = {0, 0};
  uint8_t lightsOn = 0;
  uint8_t environmentMapping = 0;
  OpenGLVerivure* renderer = nullptr;
  uint8_t specialLightOn = 0;
  uint8_t specialLightMode = 2;
  float specialLightPosition[3] = {0, 0, 0};
  int shadowColour = 0;
  float cameraUp[3] = {0, 1, 0};
  float cameraPosition[3] = {0, 0, 0};
  float cameraTarget[3] = {0, 0, -1};
  float outlineTan = 1;
  float nearPlane = 1;
  float farPlane = 1000;
  int normalMode = 2;
  // The projection without the orientation turn: clip space as the program's screen is laid
  // out, which screen positions are measured in.
  Matrix4 screenProjection = identityMatrix();
  int objectTextures[2] = {-1, -1};  // remembered by setObjectTextures
  uint8_t mipmapping = 0;            // setTextureMipmapping's flag
};

// The process-wide scene; null before createScene3D and after destroyScene3D.
Verivure3D* scene3D();
// Start-up: the scene on the current engine (kept when one exists).
void createScene3D();
void destroyScene3D();

// The composed matrix of the current transform level, composed when it is out of date.
const Matrix4& currentTransform(Verivure3D& scene);
// The screen-space clip matrix (screenProjection * viewMatrix).
Matrix4 screenClipMatrix(const Verivure3D& scene);
// True when the scene's renderer has a window and a current GL context.
bool sceneCanDraw(const Verivure3D& scene);
// Applies cullMode to the GL: 0 off, 1 clockwise front faces, -1 counter-clockwise.
void applyCullMode(const Verivure3D& scene);

// Ends a running stencil shadow pass, darkening the pixels the shadow volumes marked; nothing
// when none runs. The frame presentation and viewport changes call it.
void endShadowPass();
// After every present: the texture-binding mode back to 0 and the fixed-function pipeline.
void resetSceneAfterPresent();

// --- commands ---------------------------------------------------------------------------
// A field of view of 0, a near plane of 0, near equal to far, an empty viewport or values that
// are not finite are refused: the call changes nothing.
void begin3D(double nearPlane, double farPlane, double fieldOfView);
void end3D();
void clearDepthBuffer();
// An eye equal to the target is refused: the camera stays as it was.
void setCamera(double x, double y, double z, double targetX, double targetY, double targetZ);
void setCameraUp(double x, double y, double z);
void setTextureOffset(double u, double v);
void setObjectTextures(int textureA, int textureB);
void setTextureMipmapping(int flag);
void setNormalMode(int mode);
void setCullMode(int mode);
void setDepthTest(int on);
void setEnvironmentMapping(int on);
void pushTransform();
void popTransform();
void setTransformPosition(double x, double y, double z);
void setTransformScale(double x, double y, double z);
void addTransformRotation(double angle, double x, double y, double z);
// Only a one-dimensional array of exactly 16 elements is taken; a level holds 16 matrices and
// further ones are ignored.
void multiplyTransform(const DoubleArray& matrix);
void getCameraMatrix(DoubleArray& matrix);
void getTransformMatrix(DoubleArray& matrix);
// Screen positions are program pixels of the current viewport (origin top left) in every
// orientation; the two are exact inverses. False when w is 0 (or the scene cannot invert).
bool projectToScreen(double x, double y, double z, double& screenX, double& screenY, double& depth);
bool unprojectFromScreen(double screenX, double screenY, double depth, double& x, double& y, double& z);

// Lights, fog and the special light (scene_lights.cpp).
void setLight(int index, int colour, double x, double y, double z, double dirX, double dirY, double dirZ,
              double cutoff);
void setCameraLight(int index, int colour);
void setFog(int colour, int mode, double startOrDensity, double end);

// Debug primitives, billboards and 3D text (scene_primitives.cpp).
void drawPoint3D(double x, double y, double z, double size, int colour);
void drawLine3D(double x1, double y1, double z1, double x2, double y2, double z2, double width, int colour);
void drawAxes3D(double x, double y, double z);
void drawSprite3D(int sprite, double x, double y, double z, double scale);
void drawText3D(const StringValue& text, double x, double y, double z, double size);

// Shaders (shaders.cpp). Messages go to the debugger output while debugMode is set.
bool loadShader(int index, const StringValue& vertexFile, const StringValue& fragmentFile);
void useShader(int index);
void setShaderUniform(const StringValue& name, double value);
void setShaderUniformInt(const char* name, int value);

}  // namespace vantrel
