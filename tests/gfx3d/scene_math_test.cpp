// The scene's numbers without a window: projections against hand-computed matrices, look-at
// cameras, the transform stack's composition order and limits, frustum planes with spheres,
// the matrix queries, refused arguments and project/unproject in all four orientations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx3d/scene3d.h"
#include "gfx3d/scene_math.h"
#include "window/gl_state_cache.h"

using namespace vantrel;

namespace {

// Default tolerance for expectMatrix, fine enough for float matrices whose entries are at most a
// few hundred.
constexpr float TOLERANCE = 1e-5f;

// Checks only as many elements as the list gives, in the order of m, where the translation sits at
// 12 to 14; each failure names the element index.
void expectMatrix(const Matrix4& actual, std::initializer_list<float> expected, const char* what,
                  float tolerance = TOLERANCE) {
  int i = 0;
  for (float value : expected) {
    EXPECT_NEAR(actual.m[i], value, tolerance) << what << ": element " << i;
    ++i;
  }
}

// A scene on an engine without a window, with a program viewport of its own.
class SceneNumbers : public ::testing::Test {
 protected:
  // A 200 by 100 viewport gives aspect 2. The engine is set before createScene3D so that the scene
  // is made on it, and TearDown undoes both in reverse order.
  void SetUp() override {
    engine_.viewportX = 0;
    engine_.viewportY = 0;
    engine_.viewportWidth = 200;
    engine_.viewportHeight = 100;
    engine_.screenWidth = 200;
    engine_.screenHeight = 100;
    setEngine(&engine_);
    createScene3D();
    scene_ = scene3D();
  }
  void TearDown() override {
    destroyScene3D();
    setEngine(nullptr);
  }
  // The composed matrix of every level of the transform stack, as drawing would use it.
  Matrix4 transform() { return currentTransform(*scene_); }
  OpenGLVerivure engine_;
  Verivure3D* scene_ = nullptr;
};

TEST(SceneMath, PolynomialTangentIsKeptAboveNinetyDegrees) {
  // The argument is half of 45 degrees, where the polynomial still matches tan(22.5 degrees).
  EXPECT_NEAR(polynomialTangent(static_cast<float>(M_PI / 8)), 0.41421356f, 1e-6f);
  // 150 degrees: the polynomial gives 3.56931 where tan(75 degrees) is 3.73205.
  EXPECT_NEAR(polynomialTangent(static_cast<float>(150 * M_PI / 360)), 3.5693099f, 1e-5f);
}

TEST_F(SceneNumbers, ProjectionsForPlusAndMinus45Degrees) {
  // Aspect 2; d = tan(22.5 degrees) = 0.41421 for the frustum, 100 times that for the box.
  begin3D(1, 100, 45);
  EXPECT_EQ(engine_.renderer3D, scene_);
  // Perspective: m[5] = 1/d = 2.41421, m[0] = m[5]/aspect = 1.20711, m[10] = -(100+1)/(100-1),
  // m[14] = -2*100*1/99 and m[11] = -1.
  expectMatrix(scene_->projectionMatrix,
               {1.2071068f, 0, 0, 0, 0, 2.4142136f, 0, 0, 0, 0, -101.0f / 99, -1, 0, 0, -200.0f / 99, 0}, "fov 45");
  EXPECT_NEAR(scene_->outlineTan, std::tan(50 * M_PI / 180), 1e-5);
  begin3D(1, 100, -45);
  // A negative field gives an orthographic box of half height 100*d = 41.421: m[5] = 1/41.421,
  // m[0] = half that, m[10] = -2/99, m[14] = -101/99 and m[15] = 1.
  expectMatrix(scene_->projectionMatrix,
               {0.012071068f, 0, 0, 0, 0, 0.024142136f, 0, 0, 0, 0, -2.0f / 99, 0, 0, 0, -101.0f / 99, 1}, "fov -45",
               1e-7f);
  EXPECT_NEAR(scene_->outlineTan, std::tan(1.5533430576324463), 1e-2);
  begin3D(1, 100, 150);
  // Half of 150 degrees goes through polynomialTangent, so m[5] is the reciprocal of 3.56931 and
  // not of tan(75 degrees).
  EXPECT_NEAR(scene_->projectionMatrix.m[5], 1 / 3.5693099f, 1e-6f);
  EXPECT_NEAR(scene_->outlineTan, std::tan(1.5533430576324463), 1e-2);
  EXPECT_EQ(scene_->cullMode, -1) << "culling is on after begin3D, and the mode says so";
}

TEST_F(SceneNumbers, RefusedArgumentsLeaveTheSceneAsItWas) {
  begin3D(1, 100, 45);
  setCamera(1, 2, 3, 0, 0, 0);
  const Matrix4 projection = scene_->projectionMatrix;
  const Matrix4 view = scene_->viewMatrix;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Refused in turn: a zero field, a zero near plane, near equal to far, a zero near plane with
  // the orthographic box, a NaN near plane and a NaN field.
  const double refused[][3] = {{1, 100, 0}, {0, 100, 45}, {5, 5, 45}, {0, 100, -45}, {nan, 100, 45}, {1, 100, nan}};
  for (const auto& arguments : refused) {
    begin3D(arguments[0], arguments[1], arguments[2]);
    for (int i = 0; i < 16; ++i) {
      // Compared exactly, not within a tolerance: a refused call must not touch the projection at
      // all.
      ASSERT_EQ(scene_->projectionMatrix.m[i], projection.m[i]) << arguments[0] << " " << arguments[1] << " " << arguments[2];
    }
    for (const auto& plane : scene_->frustumPlanes) {
      for (float value : plane) ASSERT_TRUE(std::isfinite(value));
    }
  }
  // An eye equal to its target has no view direction and is refused, so the view matrix and camera
  // position stay from setCamera(1, 2, 3, ...).
  setCamera(4, 4, 4, 4, 4, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(scene_->viewMatrix.m[i], view.m[i]);
  EXPECT_EQ(scene_->cameraPosition[0], 1);
  engine_.viewportHeight = 0;
  begin3D(1, 50, 45);
  // The refused call leaves the far plane at 100 from the last accepted begin3D rather than taking
  // the 50 passed here.
  EXPECT_EQ(scene_->farPlane, 100) << "an empty viewport has no aspect";
}

TEST_F(SceneNumbers, LookAtCameras) {
  setCamera(0, 0, 10, 0, 0, 0);
  // From (0, 0, 10) the rotation is the identity and the eye's distance appears as -10 in m[14].
  expectMatrix(scene_->viewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1}, "from +z");
  setCamera(10, 0, 0, 0, 0, 0);
  // Right is -z, up is +y, the camera looks along -x.
  expectMatrix(scene_->viewMatrix, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -10, 1}, "from +x");
  // Straight down the up vector: right stays +x and the picture's top is -z.
  setCamera(0, 10, 0, 0, 0, 0);
  expectMatrix(scene_->viewMatrix, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -10, 1}, "from above");
  // The up vector persists across later setCamera calls. Viewing along z with up z is degenerate
  // again and gives the same matrix as the default.
  setCameraUp(0, 0, 1);
  setCamera(0, 0, 10, 0, 0, 0);
  expectMatrix(scene_->viewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1}, "along z with up z");
  setCameraUp(1, 0, 0);
  setCamera(0, 0, 10, 0, 0, 0);
  // Up +x: right is -y.
  expectMatrix(scene_->viewMatrix, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1}, "up x");
  // getCameraMatrix fills a one-dimensional array of 16 doubles in the order of m, here from the
  // up-x view.
  DoubleArray copy;
  getCameraMatrix(copy);
  ASSERT_EQ(copy.sizes[0], 16);
  EXPECT_EQ(copy.elements[1], 1.0);
  EXPECT_EQ(copy.elements[14], -10.0);
}

TEST_F(SceneNumbers, CompositionOrderOfALevel) {
  // The base level is moved to z = -50, and the push opens level 1, which composes on top of it.
  setTransformPosition(0, 0, -50);
  pushTransform();
  DoubleArray user;
  const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
  // A translation by 100 along x, in the order of m.
  arrayFromValues(user, 16, shift);
  setTransformPosition(1, 2, 3);
  multiplyTransform(user);
  addTransformRotation(90, 0, 0, 1);
  addTransformRotation(90, 1, 0, 0);
  // The scale keeps the position but drops rotations and matrices: set it first.
  Matrix4 m = transform();
  setTransformScale(2, 2, 2);
  setTransformPosition(1, 2, 3);
  EXPECT_EQ(scene_->transformStack[1].scale[0], 2);
  multiplyTransform(user);
  addTransformRotation(90, 0, 0, 1);
  addTransformRotation(90, 1, 0, 0);
  // (1, 0, 0): scaled (2, 0, 0), about z (0, 2, 0), about x (0, 0, 2), moved (1, 2, 5), user
  // matrix (101, 2, 5), level below (101, 2, -45).
  const float x[4] = {1, 0, 0, 1};
  float out[4];
  transformPoint(transform(), x, out);
  EXPECT_NEAR(out[0], 101, 1e-4);
  EXPECT_NEAR(out[1], 2, 1e-4);
  EXPECT_NEAR(out[2], -45, 1e-4);
  // Without the scale, (1, 0, 0) turns to (0, 1, 0) about z, to (0, 0, 1) about x, moves to (1, 2,
  // 4), goes to (101, 2, 4) through the user matrix and to (101, 2, -46) through the level below.
  transformPoint(m, x, out);
  EXPECT_NEAR(out[0], 101, 1e-4) << "without the scale";
  EXPECT_NEAR(out[2], -46, 1e-4);

  DoubleArray queried;
  // The 3 by 3 shape is replaced: the query reshapes the array to 16 elements in one dimension.
  // Element 12 is 101 because the origin goes to (1, 2, 3), then (101, 2, 3).
  dimension(queried, 3, 3);
  getTransformMatrix(queried);
  ASSERT_EQ(queried.dimensionCount, 1);
  ASSERT_EQ(queried.sizes[0], 16);
  EXPECT_NEAR(queried.elements[12], 101, 1e-4);

  // A rotation added after the matrix was used is composed once, as if added before.
  setTransformPosition(1, 2, 3);
  addTransformRotation(90, 0, 0, 1);
  // This call makes the composed matrix before the second rotation is added.
  transform();
  addTransformRotation(90, 1, 0, 0);
  Matrix4 late = transform();
  setTransformPosition(1, 2, 3);
  addTransformRotation(90, 0, 0, 1);
  addTransformRotation(90, 1, 0, 0);
  const Matrix4 early = transform();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(late.m[i], early.m[i], 1e-6) << "late rotation, element " << i;

  // setTransformPosition discards the rotations and keeps the scale.
  setTransformPosition(0, 0, 0);
  // x is 2 and not 102, so the user matrix went with the rotations. (1, 0, 0) is scaled to (2, 0,
  // 0), then gets the base level's -50 on z.
  transformPoint(transform(), x, out);
  EXPECT_NEAR(out[0], 2, 1e-5);
  EXPECT_NEAR(out[1], 0, 1e-5);
  EXPECT_NEAR(out[2], -50, 1e-5);

  DoubleArray wrongShape;
  dimension(wrongShape, 4, 4);
  // A 4 by 4 array is not taken as a matrix. A count of 0 shows both that the position reset
  // cleared the matrices and that this call added none.
  multiplyTransform(wrongShape);
  EXPECT_EQ(scene_->transformStack[1].matrixCount, 0);
}

TEST_F(SceneNumbers, PushLimitAndPopAtTheBase) {
  // Pushes past depth 15 are ignored, so 20 pushes leave the depth at 15.
  for (int i = 0; i < 20; ++i) pushTransform();
  EXPECT_EQ(scene_->transformDepth, 15);
  // Rotations per level stop at 16 of the 20 added.
  for (int i = 0; i < 20; ++i) addTransformRotation(1, 0, 0, 1);
  EXPECT_EQ(scene_->transformStack[15].rotationCount, 16);
  for (int i = 0; i < 15; ++i) popTransform();
  EXPECT_EQ(scene_->transformDepth, 0);
  setTransformPosition(5, 0, 0);
  // A pop at the base keeps the depth at 0 and resets the base level, so the position (5, 0, 0) is
  // gone.
  popTransform();
  EXPECT_EQ(scene_->transformDepth, 0);
  expectMatrix(transform(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "reset base");
  setTransformPosition(5, 0, 0);
  setCamera(0, 0, 1, 0, 0, 0);
  expectMatrix(transform(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "setCamera resets the stack");
}

TEST_F(SceneNumbers, FrustumPlanesAndSpheres) {
  engine_.viewportWidth = 100;
  // Aspect 1 and a 90-degree field give d = 1, so the side planes are x = ±z and y = ±z.
  begin3D(1, 100, 90);
  const float(*planes)[4] = scene_->frustumPlanes;
  // Far: z >= -100 as (0, 0, 1, 100); near: z <= -1 as (0, 0, -1, -1).
  const float far[4] = {0, 0, 1, 100}, near[4] = {0, 0, -1, -1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(planes[4][i], far[i], 1e-3) << i;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(planes[5][i], near[i], 1e-4) << i;
  // Right: x <= -z as (-1, 0, -1, 0) / sqrt 2.
  EXPECT_NEAR(planes[0][0], -0.70710677f, 1e-4);
  EXPECT_NEAR(planes[0][2], -0.70710677f, 1e-4);
  struct Case {
    float x, y, z, radius;
    bool outside;
  } cases[] = {
      {0, 0, -10, 1, false},   {20, 0, -10, 1, true},    {-20, 0, -10, 1, true}, {0, 20, -10, 1, true},
      {0, 0, 0, 1, false},     {0, 0, 0, 0.99f, true},   {0, 0, -101, 1.01f, false}, {0, 0, -101, 0.99f, true},
      {0, 0, -200, 50, true},  {14, 0, -10, 3, false},
  };
  // Outside means a signed distance below -radius for some plane. For example, (20, 0, -10) lies
  // (-20+10)/√2 = -7.07 from the right plane; (14, 0, -10) lies -2.83 from it, which is within
  // radius 3. The centre at 0 is exactly -1 from the near plane, and radius 1 still counts as
  // inside.
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(sphereOutsideFrustum(planes, centre, c.radius), c.outside) << c.x << "," << c.y << "," << c.z << " r " << c.radius;
  }
}

// Program screen positions: the same in every orientation, since the picture turns with the
// screen; unproject gives back exactly the point projected, for a viewport away from 0, 0.
TEST_F(SceneNumbers, ProjectAndUnprojectAreInversesInEveryOrientation) {
  for (int orientation = 0; orientation < 4; ++orientation) {
    SCOPED_TRACE(orientation);
    engine_.orientation = orientation;
    engine_.viewportX = 10;
    engine_.viewportY = 20;
    engine_.viewportWidth = 200;
    engine_.viewportHeight = 100;
    begin3D(1, 100, 90);
    double sx, sy, depth;
    ASSERT_TRUE(projectToScreen(0, 0, -10, sx, sy, depth));
    // The centre of the view lands on the viewport's centre, 10 + 200/2 and 20 + 100/2.
    EXPECT_NEAR(sx, 110, 1e-4);
    EXPECT_NEAR(sy, 70, 1e-4);
    ASSERT_TRUE(projectToScreen(0, 5, -10, sx, sy, depth));
    EXPECT_NEAR(sx, 110, 1e-4);
    // y = 5 at depth 10 is half way up in device terms, 70 - 0.5*50 = 45, so screen rows grow
    // downward.
    EXPECT_NEAR(sy, 45, 1e-4);
    ASSERT_TRUE(projectToScreen(-20, 0, -10, sx, sy, depth));
    // m[0] is 0.5 at aspect 2, so x = -20 at depth 10 maps to -1, the viewport's left edge at 10.
    EXPECT_NEAR(sx, 10, 1e-4);
    setCamera(3, -4, 12, 1, 2, -3);
    const double points[][3] = {{0, 0, 0}, {1.5, -2, -7}, {-6, 3, -20}, {4, 4, 4}};
    for (const auto& p : points) {
      double x, y, z;
      ASSERT_TRUE(projectToScreen(p[0], p[1], p[2], sx, sy, depth));
      // Depth from projectToScreen is fed back unchanged, so the round trip must give the point
      // within 2e-3.
      ASSERT_TRUE(unprojectFromScreen(sx, sy, depth, x, y, z));
      EXPECT_NEAR(x, p[0], 2e-3);
      EXPECT_NEAR(y, p[1], 2e-3);
      EXPECT_NEAR(z, p[2], 2e-3);
    }
    // A screen row comes back as the same row.
    double x, y, z, row, column;
    ASSERT_TRUE(unprojectFromScreen(50, 80, 0.5, x, y, z));
    ASSERT_TRUE(projectToScreen(x, y, z, column, row, depth));
    EXPECT_NEAR(column, 50, 1e-3);
    EXPECT_NEAR(row, 80, 1e-3);
  }
  // A point in the camera's plane has w = 0.
  begin3D(1, 100, 90);
  double sx, sy, depth;
  // projectToScreen returns false here instead of dividing by a zero w.
  EXPECT_FALSE(projectToScreen(5, 0, 0, sx, sy, depth));
}

TEST_F(SceneNumbers, SmallCommands) {
  setNormalMode(5);
  // Normal modes above 2 are clamped to 2, while -1 is kept.
  EXPECT_EQ(scene_->normalMode, 2);
  setNormalMode(-1);
  EXPECT_EQ(scene_->normalMode, -1);
  setCullMode(7);
  // Cull modes keep only their sign: 7 becomes 1, -3 becomes -1 and 0 stays 0.
  EXPECT_EQ(scene_->cullMode, 1);
  setCullMode(-3);
  EXPECT_EQ(scene_->cullMode, -1);
  setCullMode(0);
  EXPECT_EQ(scene_->cullMode, 0);
  setTextureOffset(0.25, -0.5);
  EXPECT_EQ(scene_->textureOffset[1], -0.5f);
  // Light -3 with a final argument of 1 turns the shadow pass on with mode 3 and stores the
  // colour; a final argument of 0 turns it off again.
  setLight(-3, 0x123456, 1, 2, 3, 0, 0, 0, 1);
  EXPECT_EQ(scene_->specialLightMode, 3);
  EXPECT_EQ(scene_->shadowColour, 0x123456);
  EXPECT_EQ(scene_->shadowPassActive, 1);
  setLight(-3, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(scene_->shadowPassActive, 0);
  EXPECT_EQ(scene_->specialLightOn, 0);
  setLight(-7, 5, 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(scene_->specialLightMode, 2);
  setLight(9, 0xffffff, 0, 0, 0, 0, 0, 0, 180);
  // lightsOn holds one bit per GL light, so light 9 sets the value 2, and switching light 1 off
  // clears that same bit.
  EXPECT_EQ(scene_->lightsOn, 2) << "light 9 is GL light 1";
  setLight(1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(scene_->lightsOn, 0);
}

int glSwitchCalls = 0;
void countGlSwitch(GLenum) { ++glSwitchCalls; }

// Without a window the commands keep their numbers and leave the GL alone, whatever the state
// cache believes.
TEST_F(SceneNumbers, WithoutAWindowNoCommandReachesTheGl) {
  // With every cache entry unknown, the cache cannot skip a switch as already done, so any switch
  // the commands asked for would reach the counting hooks.
  for (int32_t& entry : glStateCache().entries) entry = GL_STATE_UNKNOWN;
  glSwitchCalls = 0;
  setGlSwitchFunctions(countGlSwitch, countGlSwitch);
  begin3D(1, 100, 60);
  setLight(2, 0xffffff, 0, 0, -5, 0, 0, -1, 30);
  setLight(2, 0, 0, 0, 0, 0, 0, 0, 0);
  setLight(-3, 0, 0, 0, 0, 0, 0, 0, 1);
  setLight(-3, 0, 0, 0, 0, 0, 0, 0, 0);
  setFog(0, 0, 0, 0);
  setCullMode(1);
  setDepthTest(0);
  drawPoint3D(0, 0, -5, 4, 0xff);
  drawSprite3D(0, 0, 0, -5, 1);
  drawText3D("A", 0, 0, -5, 1);
  clearDepthBuffer();
  // The hooks are removed before checking, so that no later test counts into glSwitchCalls.
  setGlSwitchFunctions(nullptr, nullptr);
  EXPECT_EQ(glSwitchCalls, 0);
  // The scene numbers still follow the commands: light 2 on and then off leaves 0, and the cull
  // mode is the last one set.
  EXPECT_EQ(scene_->lightsOn, 0);
  EXPECT_EQ(scene_->cullMode, 1);
}

}  // namespace
