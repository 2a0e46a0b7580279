// The collision commands against slots: the transform carried into the mesh, several meshes,
// the remembered triangle, frames a mesh lacks, and the debug outlines.
#include "gfx3d/collision_queries.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/project_settings.h"
#include "gfx3d/scene3d.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/gfx3d/mesh_fixture.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

constexpr int SLOT = 9;
constexpr int WHITE = 0xffffff;

class CollisionQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene draws through the engine that exists when it is made.
    test::glEngine();
    createScene3D();
    scene_ = scene3D();
    ASSERT_NE(scene_, nullptr);
    projectSettings().debugMode = 0;
    popTransform();
    // Mesh 0: three squares' worth of triangles at z = 0, the third triangle (index 2) around
    // (10, 0); mesh 1: one square at z = -20 around (10, 0).
    std::vector<float> near = test::square(-10, 0, 0, 1);
    const std::vector<float> hitSquare = test::square(10, 0, 0, 1);
    near.insert(near.end(), hitSquare.begin(), hitSquare.end());
    std::vector<MeshObjectX> meshes;
    meshes.push_back(test::makeMesh({near}, WHITE));
    meshes.push_back(test::makeMesh({test::square(10, 0, -20, 1)}, WHITE));
    test::fillSlot(SLOT, std::move(meshes));
  }
  void TearDown() override {
    if (ObjectSlot* slot = objectSlot(SLOT)) emptyObjectSlot(*slot);
    popTransform();
    projectSettings().debugMode = 0;
  }
  Verivure3D* scene_ = nullptr;
};

TEST_F(CollisionQueries, RayOverSeveralMeshesRemembersTheTriangleItReturns) {
  // The nearer hit comes from mesh 0 (its triangle 2); mesh 1, examined last, holds triangle 0.
  // (9.8, -0.1) lies in the first triangle of each square.
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 9.8, -0.1, 5, 0, 0, -3), 5);
  EXPECT_EQ(lastCollisionTriangle(), 2);
  // From between the meshes the one in front wins over the one behind.
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 9.8, -0.1, -5, 0, 0, -1), 15);
  EXPECT_EQ(lastCollisionTriangle(), 0);
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 9.8, -0.1, -30, 0, 0, -1), -10);
  EXPECT_EQ(scene_->lastHitTriangle, 0);
  // Starting on mesh 0's square, only mesh 1 counts.
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 9.8, -0.1, 0, 0, 0, -1), 20);
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 0, 0, 5, 0, 0, -1), 0);
  EXPECT_EQ(scene_->lastHitTriangle, -1);
}

TEST_F(CollisionQueries, QueriesFollowTheTransform) {
  // The slot drawn moved by (0, 0, -50) and turned a quarter about y: mesh 0's square at
  // (10, 0, 0) lies at (0, 0, -60) in the world, facing +x.
  setTransformPosition(0, 0, -50);
  addTransformRotation(90, 0, 1, 0);
  EXPECT_FLOAT_EQ(castRay(SLOT, 0, 5, -0.1, -59.8, -1, 0, 0), 5);
  EXPECT_EQ(lastCollisionTriangle(), 2);
  EXPECT_TRUE(collideSphere(SLOT, 0, 0.5, 0.3, 0, -60));
  EXPECT_EQ(lastCollisionTriangle(), 2);
  EXPECT_FALSE(collideSphere(SLOT, 0, 0.5, 0.6, 0, -60));
  EXPECT_TRUE(collideBox(SLOT, 0, 0.5, 0, -60, 1.2, 1, 1));
  EXPECT_FALSE(collideBox(SLOT, 0, 0.5, 0, -60, 0.8, 1, 1));
  EXPECT_TRUE(collideSphereWithBox(0, 0, -50, 0, 2, 2, 2));
  EXPECT_TRUE(collideSphereWithBox(0, 0, -47, 2.01, 2, 2, 2));   // 2 from the face x = 1 of the level
  EXPECT_FALSE(collideSphereWithBox(0, 0, -47, 1.99, 2, 2, 2));
}

TEST_F(CollisionQueries, FirstVertexHitsWithoutATriangleAndMissingFramesNeverHit) {
  // Mesh 0's first triangle vertex is (-11, -1, 0).
  EXPECT_TRUE(collideSphere(SLOT, 0, 0.1, -11, -1, 0.05));
  EXPECT_EQ(scene_->lastHitTriangle, -1);
  EXPECT_EQ(lastCollisionTriangle(), 0);
  EXPECT_FALSE(collideSphere(SLOT, 1, 100, 0, 0, 0));
  EXPECT_FALSE(collideBox(SLOT, -1, 0, 0, 0, 100, 100, 100));
  EXPECT_FLOAT_EQ(castRay(SLOT, 3, 10, 0, 5, 0, 0, -1), 0);
  EXPECT_FALSE(collideSphere(OBJECT_SLOT_COUNT, 0, 100, 0, 0, 0));
  EXPECT_FALSE(collideSphere(SLOT + 1, 0, 100, 0, 0, 0));  // an empty slot
}

// Counts the pixels of the screen whose colour is pure red, green or yellow.
struct Colours {
  int red = 0, green = 0, yellow = 0;
};
Colours countColours() {
  const test::ScreenArea area = test::readScreen(0, 0, test::SCREEN_WIDTH, test::SCREEN_HEIGHT);
  Colours counts;
  for (int y = 0; y < test::SCREEN_HEIGHT; ++y) {
    for (int x = 0; x < test::SCREEN_WIDTH; ++x) {
      const test::Rgba p = area.at(x, y);
      counts.red += p[0] > 200 && p[1] < 50 && p[2] < 50;
      counts.green += p[0] < 50 && p[1] > 200 && p[2] < 50;
      counts.yellow += p[0] > 200 && p[1] > 200 && p[2] < 50;
    }
  }
  return counts;
}

TEST_F(CollisionQueries, DebugOutlinesShowHitOrMiss) {
  OpenGLVerivure* engine = test::glEngine();
  if (!engine) GTEST_SKIP() << "no GL context on this machine";
  resetRenderState(engine);
  begin3D(1, 200, 90);
  projectSettings().debugMode = 1;
  struct Case {
    bool (*query)();
    bool red, green, yellow;
    const char* what;
  } cases[] = {
      {[] { return collideSphere(SLOT, 0, 1, 10, 0, -20.5); }, true, false, false, "sphere hit"},
      {[] { return collideSphere(SLOT, 0, 1, 0, 0, -20); }, false, true, false, "sphere miss"},
      {[] { return collideBox(SLOT, 0, 10, 0, -20, 1, 1, 1); }, true, false, false, "box hit"},
      {[] { return collideBox(SLOT, 0, 0, 0, -20, 1, 1, 1); }, false, true, false, "box miss"},
      {[] { return castRay(SLOT, 0, 9.8, -0.1, -5, 0, 0, -1) != 0; }, false, true, false, "ray hit in front"},
      {[] { return castRay(SLOT, 0, 9.8, -0.1, -30, 0, 0, -1) != 0; }, false, false, true, "ray hit behind"},
      {[] { return castRay(SLOT, 0, -2, 1, -10, 0, 1, -1) != 0; }, true, false, false, "ray miss"},
  };
  for (const Case& c : cases) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    c.query();
    const Colours counts = countColours();
    EXPECT_EQ(counts.red > 0, c.red) << c.what;
    EXPECT_EQ(counts.green > 0, c.green) << c.what;
    EXPECT_EQ(counts.yellow > 0, c.yellow) << c.what;
  }
  end3D();
  resetRenderState(engine);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vantrel
