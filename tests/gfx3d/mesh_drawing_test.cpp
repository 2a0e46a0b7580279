// Meshes drawn offscreen and read back: poses between frames, the buffers and the render
// buffer, the texture offset, culling, the cel-shading texture and ramp, bump-mapping light
// vectors, and the stencil shadow of a mesh outside the view.
#include "gfx3d/mesh_drawing.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/project_settings.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/object_commands.h"
#include "gfx3d/object_drawing.h"
#include "gfx3d/scene3d.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/gfx3d/mesh_fixture.h"
#include "window/frame_loop.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {
namespace {

using test::Rgba;

constexpr int RED = 0x0000ff, WHITE = 0xffffff;
constexpr int SLOT = 5;

TEST(FramePose, Table) {
  struct Case {
    int a, b;
    float position;
    bool interpolate;
    int frameCount;
    FramePose pose;
  } cases[] = {
      {0, 4, 0.5f, true, 5, {2, 3, 1}},       // frame 2 exactly
      {0, 4, 0.625f, true, 5, {2, 3, 0.5f}},  // frames 2 and 3 in equal parts
      {0, 4, 1.25f, true, 5, {1, 2, 1}},      // as 0.25: frame 1
      {0, 4, -0.75f, true, 5, {3, 4, 1}},     // as 0.75
      {4, 0, 0.625f, true, 5, {2, 1, 0.5f}},  // backwards
      {4, 0, 0.5f, true, 5, {3, 2, 0}},
      {0, 9, 0.5f, true, 5, {4, 4, 0.5f}},    // beyond the last frame: the last
      {2, 2, 0.7f, true, 5, {2, 2, 0}},
      {1, 3, 0, false, 5, {3, 1, 0}},         // not interpolating: frame a at 0
      {1, 3, 1, false, 5, {3, 1, 1}},         // and frame b at 1
      {-3, 7, 0.5f, false, 5, {4, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    const FramePose pose = framePose(c.a, c.b, c.position, c.interpolate, c.frameCount);
    EXPECT_EQ(pose.first, c.pose.first) << c.a << "->" << c.b << " at " << c.position;
    EXPECT_EQ(pose.second, c.pose.second) << c.a << "->" << c.b << " at " << c.position;
    EXPECT_FLOAT_EQ(pose.weight, c.pose.weight) << c.a << "->" << c.b << " at " << c.position;
  }
}

TEST(CelImage, RowsWidthAndTexels) {
  const CelImage image = celImage({RED, -1, 0x804020}, defaultCelRamp());
  EXPECT_EQ(image.width, 64);  // 4 x 16 ramp values
  EXPECT_EQ(image.rows, 4);    // three entries rounded up
  auto texel = [&](int column, int row) {
    const uint8_t* p = &image.rgba[(row * image.width + column) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(texel(0, 0), (Rgba{100, 0, 0, 255}));
  EXPECT_EQ(texel(63, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(texel(28, 1), (Rgba{207, 207, 207, 255}));  // a separator row is grey
  EXPECT_EQ(texel(4, 2), (Rgba{0x20 * 160 / 255, 0x40 * 160 / 255, 0x80 * 160 / 255, 255}));
  EXPECT_EQ(texel(0, 3), texel(0, 0));  // past the palette: entry 0
  const std::vector<uint8_t> longRamp(200, 255);
  EXPECT_EQ(celImage({RED}, longRamp).width, 512);
  EXPECT_EQ(celImage({RED}, {255}).width, 64);
}

class CelRampDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void reportCode() { std::fprintf(stderr, "ended with code %d\n", errorState().errorCode); }

TEST_F(CelRampDeathTest, AnEmptyRampEndsWithOutOfBounds) {
  EXPECT_EXIT(
      {
        setShutdownFunction(reportCode);
        DoubleArray empty;
        setCelShadingRamp(empty);
        std::fprintf(stderr, "returned\n");
      },
      ::testing::ExitedWithCode(0), "ended with code 9\n$");
}

Rgba pixelAt(int x, int y) { return test::readScreen(x, y, 1, 1).at(x, y); }

// At z = -10 with a field of view of 90 on the 256 x 128 screen, one unit is 6.4 pixels.
int screenX(float x) { return static_cast<int>(128 + x * 6.4f); }

// The records of the mesh's per-draw GL buffer, read back.
std::vector<VertexRecord> perDrawBuffer(const MeshObjectX& m) {
  const GlExtensions& gl = glExtensions();
  std::vector<VertexRecord> records;
  if (!m.dynamicBuffer || !gl.glMapBufferARB || !gl.glGetBufferParameterivARB) return records;
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, m.dynamicBuffer);
  GLint size = 0;
  gl.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
  if (const void* mapped = gl.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB)) {
    records.resize(static_cast<std::size_t>(size) / sizeof(VertexRecord));
    std::memcpy(records.data(), mapped, records.size() * sizeof(VertexRecord));
    gl.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
  }
  gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  return records;
}

class MeshDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = test::glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    createScene3D();
    scene_ = scene3D();
    projectSettings().debugMode = 0;
    resetRenderState(engine_);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    begin3D(1, 200, 90);
    setCullMode(0);
  }
  void TearDown() override {
    if (!engine_) return;
    if (ObjectSlot* slot = objectSlot(SLOT)) emptyObjectSlot(*slot);
    end3D();
    resetRenderState(engine_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  MeshObjectX& mesh() { return objectSlot(SLOT)->meshes[0]; }
  OpenGLVerivure* engine_ = nullptr;
  Verivure3D* scene_ = nullptr;
};

// Five frames of a red square of side 2 at x = -8, -4, 0, 4, 8.
std::vector<std::vector<float>> walkingSquare() {
  std::vector<std::vector<float>> frames;
  for (int f = 0; f < 5; ++f) frames.push_back(test::square(-8.0f + 4.0f * static_cast<float>(f), 0, -10, 1));
  return frames;
}

TEST_F(MeshDrawing, PosesBetweenFrames) {
  test::buildObject(SLOT, walkingSquare(), RED);
  struct Case {
    int a, b;
    double position;
    int interpolate;
    float x;
  } cases[] = {
      {0, 4, 0.5, 1, 0}, {0, 4, 0.625, 1, 2}, {0, 4, 1.25, 1, -4}, {4, 0, 0.625, 1, -2},
      {0, 9, 0.5, 1, 8}, {1, 3, 0, 0, -4},    {1, 3, 1, 0, 4},     {2, 2, 0.7, 1, 0},
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawObject(SLOT, c.a, c.b, c.position, c.interpolate);
    const std::string what = std::to_string(c.a) + "->" + std::to_string(c.b) + " at " + std::to_string(c.position);
    EXPECT_EQ(pixelAt(screenX(c.x), 64), (Rgba{255, 0, 0, 255})) << what;
    EXPECT_EQ(pixelAt(screenX(c.x - 2), 64), (Rgba{0, 0, 0, 255})) << what;
    EXPECT_EQ(pixelAt(screenX(c.x + 2), 64), (Rgba{0, 0, 0, 255})) << what;
  }
  // The blend handed to the GL: halfway between frames 2 and 3, corner by corner.
  drawObject(SLOT, 0, 4, 0.625, 1);
  const MeshObjectX& m = mesh();
  const std::vector<VertexRecord> drawn = perDrawBuffer(m);
  ASSERT_EQ(drawn.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(drawn[i].position[0], (m.frames[2].triangles[i].position[0] + m.frames[3].triangles[i].position[0]) / 2);
  }
}

// Draw after draw, the per-draw buffer holds the pose (position, normal, u and v) and, beside
// it, the rest of the render buffer's records, whichever way each draw filled it: whole after a
// fill, or only the blended fields written into it when the rest is already there.
TEST_F(MeshDrawing, EveryPoseReachesThePerDrawBufferWhole) {
  test::buildObject(SLOT, walkingSquare(), RED);
  computeNormals(mesh(), true, false, false);
  struct Step {
    int a, b;
    double position;
    int interpolate;
    float u, v;  // the texture offset
    const char* before;
  } steps[] = {
      {0, 4, 0.625, 1, 0, 0, ""},         {0, 4, 0.3, 1, 0, 0, ""},
      {0, 4, 0.8, 1, 0.25f, -0.5f, ""},   {1, 3, 0, 0, 0, 0, "frame 1 as it is"},
      {0, 4, 0.1, 1, 0, 0, ""},           {0, 4, 0.9, 1, 0, 0, ""},
      {0, 4, 0.2, 1, 0, 0, "scaled"},     {0, 4, 0.45, 1, 0, 0, ""},
      {0, 4, 0.5, 1, 0, 0, "bump mapping"}, {0, 4, 0.7, 1, 0, 0, ""},
  };
  for (const Step& step : steps) {
    const std::string what = std::to_string(step.position) + " " + step.before;
    if (std::string(step.before) == "scaled") scaleObject(SLOT, 2, 2, 2);
    const bool bump = std::string(step.before) == "bump mapping";
    if (bump) setLight(-1, WHITE, 0, 0, 1000, 0, 0, 0, 1);
    setTextureOffset(step.u, step.v);
    drawObject(SLOT, step.a, step.b, step.position, step.interpolate);
    if (bump) setLight(-1, WHITE, 0, 0, 0, 0, 0, 0, 0);
    setTextureOffset(0, 0);

    const MeshObjectX& m = mesh();
    const FramePose pose = framePose(step.a, step.b, static_cast<float>(step.position), step.interpolate != 0,
                                     static_cast<int>(m.frames.size()));
    const std::vector<VertexRecord>& first = m.frames[static_cast<std::size_t>(pose.first)].triangles;
    const std::vector<VertexRecord>& second = m.frames[static_cast<std::size_t>(pose.second)].triangles;
    const std::vector<VertexRecord> drawn = perDrawBuffer(m);
    ASSERT_EQ(drawn.size(), second.size()) << what;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      for (int k = 0; k < 3; ++k) {
        const float w = pose.weight;
        EXPECT_FLOAT_EQ(drawn[i].position[k], second[i].position[k] + (first[i].position[k] - second[i].position[k]) * w)
            << what;
        EXPECT_FLOAT_EQ(drawn[i].normal[k], second[i].normal[k] + (first[i].normal[k] - second[i].normal[k]) * w)
            << what;
      }
      EXPECT_FLOAT_EQ(drawn[i].uv[0], second[i].uv[0] + step.u) << what;
      EXPECT_FLOAT_EQ(drawn[i].uv[1], second[i].uv[1] + step.v) << what;
      EXPECT_FLOAT_EQ(drawn[i].colourFloats[0], 1) << what;
      const VertexRecord& rest = pose.weight == 0 && step.u == 0 && step.v == 0 ? second[i] : m.renderBuffer[i];
      EXPECT_EQ(std::memcmp(&drawn[i].lightVector, &rest.lightVector, sizeof(VertexRecord) - offsetof(VertexRecord, lightVector)), 0)
          << what << ": the fields after the pose";
    }
  }
  // The light vectors bump mapping left stay in the records the later blends drew.
  EXPECT_GT(perDrawBuffer(mesh())[0].lightVector[2], 0.9f);
}

// A first frame's texture coordinate that is not finite takes no part in the blend: u and v
// are the second frame's.
TEST_F(MeshDrawing, TheFirstFramesTextureCoordinatesStayOutOfTheBlend) {
  startObject(SLOT);
  for (int f = 0; f < 2; ++f) {
    startObjectFrame(f);
    startObjectStrip();
    const double u = f == 0 ? HUGE_VAL : 0.5;
    addObjectVertex(-1, -1, -10, u, 0.25, RED);
    addObjectVertex(1, -1, -10, u, 0.25, RED);
    addObjectVertex(0, 1, -10, u, 0.25, RED);
  }
  endObject();
  const VertexRecord second = mesh().frames[1].triangles[0];
  ASSERT_EQ(second.uv[0], 0.5f);
  for (double position : {0.5, 0.25}) {
    drawObject(SLOT, 0, 1, position, 1);
    for (const VertexRecord& v : perDrawBuffer(mesh())) {
      EXPECT_EQ(v.uv[0], second.uv[0]) << position;
      EXPECT_EQ(v.uv[1], second.uv[1]) << position;
    }
  }
}

TEST_F(MeshDrawing, FrameZeroFromItsOwnBufferOtherPosesThroughTheRenderBuffer) {
  test::buildObject(SLOT, walkingSquare(), WHITE);
  EXPECT_EQ(mesh().useColourArray, 0);
  drawObjectFrame(SLOT, 0);
  EXPECT_EQ(pixelAt(screenX(-8), 64), (Rgba{255, 255, 255, 255}));
  EXPECT_NE(mesh().staticBuffer, 0u);
  EXPECT_EQ(mesh().dynamicBuffer, 0u);
  drawObject(SLOT, 0, 4, 0.625, 1);
  EXPECT_NE(mesh().dynamicBuffer, 0u);

  // The offset is added to the frame's own coordinates on every draw, never to the last sum.
  setTextureOffset(0.25, -0.5);
  drawObjectFrame(SLOT, 0);
  drawObjectFrame(SLOT, 0);
  for (std::size_t i = 0; i < mesh().renderBuffer.size(); ++i) {
    EXPECT_FLOAT_EQ(mesh().renderBuffer[i].uv[0], mesh().frames[0].triangles[i].uv[0] + 0.25f);
    EXPECT_FLOAT_EQ(mesh().renderBuffer[i].uv[1], mesh().frames[0].triangles[i].uv[1] - 0.5f);
  }
}

TEST_F(MeshDrawing, AMeshOutsideTheViewIsNotDrawn) {
  test::buildObject(SLOT, {test::square(0, 40, -10, 1)}, WHITE);
  drawObjectFrame(SLOT, 0);
  EXPECT_EQ(mesh().staticBuffer, 0u);
  // Moved into view by the transform, it is drawn.
  setTransformPosition(0, -40, 0);
  drawObjectFrame(SLOT, 0);
  EXPECT_NE(mesh().staticBuffer, 0u);
  EXPECT_EQ(pixelAt(128, 64), (Rgba{255, 255, 255, 255}));
}

// A closed box of half size 3 around (0, 0, -10), every face turning clockwise seen from
// outside.
std::vector<float> box() {
  const std::vector<float> face = test::square(0, 0, 3, 3);
  std::vector<float> corners;
  for (int side = 0; side < 6; ++side) {
    for (std::size_t i = 0; i < face.size(); i += 3) {
      const float x = face[i], y = face[i + 1], z = face[i + 2];
      const float turned[6][3] = {{x, y, z}, {-x, y, -z}, {z, y, -x}, {-z, y, x}, {x, z, -y}, {x, -z, y}};
      corners.insert(corners.end(), {turned[side][0], turned[side][1], turned[side][2] - 10});
    }
  }
  return corners;
}

TEST_F(MeshDrawing, AMeshOutsideTheViewCastsItsShadow) {
  // A floor at y = -5 in view; above the eye and outside the view, 30 up around (0, 30, -15),
  // a square lying flat face up, or a closed box; a light straight above them.
  struct Case {
    const char* what;
    std::vector<float> corners;
    float x, y, z, turn;
    std::size_t edges;
    int linked;
  } cases[] = {
      {"square", test::square(0, 0, 0, 2), 0, 30, -15, -90, 6, 2},  // only the diagonal is shared
      {"box", box(), 0, 30, -5, 0, 36, 36},                         // every edge is shared
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor3f(1, 1, 1);
    glVertex3f(-40, -5, -2);
    glVertex3f(40, -5, -2);
    glVertex3f(40, -5, -80);
    glVertex3f(-40, -5, -80);
    glEnd();
    test::buildObject(SLOT, {c.corners}, WHITE);
    setTransformPosition(c.x, c.y, c.z);
    addTransformRotation(c.turn, 1, 0, 0);
    setLight(-3, 0x000000, 0, 100, -15, 0, 0, 0, 1);
    ASSERT_EQ(scene_->shadowPassActive, 1);
    drawObjectFrame(SLOT, 0);
    setLight(-3, 0, 0, 0, 0, 0, 0, 0, 0);
    popTransform();
    // The floor under the mesh (0, -5, -15) is at pixel (128, 85); 8 to the side it is lit.
    EXPECT_NEAR(pixelAt(128, 85)[0], 128, 2) << c.what;
    EXPECT_EQ(pixelAt(162, 85), (Rgba{255, 255, 255, 255})) << c.what;
    ASSERT_EQ(mesh().edgeLinks.size(), c.edges) << c.what;
    int linked = 0;
    for (const EdgeLink& link : mesh().edgeLinks) linked += link.neighbourTriangle >= 0;
    EXPECT_EQ(linked, c.linked) << c.what;
  }
}

TEST_F(MeshDrawing, CelShadingWithAFullyLitRamp) {
  test::buildObject(SLOT, {test::square(0, 0, -10, 3)}, RED);
  DoubleArray ramp;
  redimension(ramp, 1);
  element(ramp, 0) = 1;
  setCelShadingRamp(ramp);
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 1);
  drawObjectFrame(SLOT, 0);
  ASSERT_NE(mesh().celTexture, 0u);
  // Row 0 belongs to the strip separator (grey), row 1 to red.
  ASSERT_EQ(mesh().palette, (std::vector<int32_t>{-2, RED}));
  const test::TextureImage texture = test::readTexture(mesh().celTexture);
  ASSERT_EQ(texture.width, 64);
  for (int x = 0; x < texture.width; x += 7) EXPECT_EQ(texture.at(x, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixelAt(128, 64), (Rgba{255, 0, 0, 255}));
  // A new ramp drops the texture; the next draw makes it again from the new ramp.
  element(ramp, 0) = 0.5;
  setCelShadingRamp(ramp);
  EXPECT_EQ(mesh().celTexture, 0u);
  drawObjectFrame(SLOT, 0);
  EXPECT_EQ(test::readTexture(mesh().celTexture).at(0, 1), (Rgba{127, 0, 0, 255}));
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 0);
}

TEST_F(MeshDrawing, CelOutlineDrawsBlackAroundTheMesh) {
  test::buildObject(SLOT, {box()}, RED);
  glClearColor(0, 0, 1, 1);
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 1);
  // Beside the box's near face: the background without culling, the outline with it.
  for (int cull : {0, 1}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setCullMode(cull);
    drawObjectFrame(SLOT, 0);
    EXPECT_EQ(pixelAt(163, 64), cull ? (Rgba{0, 0, 0, 255}) : (Rgba{0, 0, 255, 255})) << "cull mode " << cull;
    EXPECT_EQ(pixelAt(128, 64)[0] > 0, true) << "cull mode " << cull;
  }
  // begin3D culls back faces but leaves the outline off until the program chooses a mode.
  begin3D(1, 200, 90);
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  drawObjectFrame(SLOT, 0);
  EXPECT_EQ(pixelAt(163, 64), (Rgba{0, 0, 255, 255})) << "no outline after begin3D";
  EXPECT_EQ(pixelAt(128, 64)[0] > 0, true);
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 0);
  glClearColor(0, 0, 0, 1);
}

// Without the multitexture entry points cel shading draws as a plain mesh, and its outline
// follows the pose of this draw, whatever the draw before showed.
TEST_F(MeshDrawing, CelOutlineWithoutMultitextureFollowsThePose) {
  std::vector<std::vector<float>> frames(2, box());
  for (std::size_t f = 0; f < 2; ++f) {
    for (std::size_t i = 0; i < frames[f].size(); i += 3) frames[f][i] += f == 0 ? -4.0f : 4.0f;
  }
  GlExtensions& gl = glExtensions();
  const auto activeTexture = gl.glActiveTextureARB;
  const auto clientActiveTexture = gl.glClientActiveTextureARB;
  gl.glActiveTextureARB = nullptr;
  gl.glClientActiveTextureARB = nullptr;
  glClearColor(0, 0, 1, 1);
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 1);
  setCullMode(1);
  // The middle row of the screen after drawing the box at each position in turn.
  auto rowAfter = [&](std::vector<double> positions) {
    test::buildObject(SLOT, frames, RED);
    for (double position : positions) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      drawObject(SLOT, 0, 1, position, 0);
    }
    return test::readScreen(0, 64, 256, 1).pixels;
  };
  const std::vector<uint8_t> alone = rowAfter({0.9});
  const std::vector<uint8_t> afterAnother = rowAfter({0.1, 0.9});
  gl.glActiveTextureARB = activeTexture;
  gl.glClientActiveTextureARB = clientActiveTexture;
  setLight(-2, WHITE, 0, 0, 0, 0, 0, 0, 0);
  glClearColor(0, 0, 0, 1);
  ASSERT_EQ(alone.size(), afterAnother.size());
  int black = 0, differing = 0;
  for (std::size_t i = 0; i < alone.size(); i += 4) {
    black += alone[i] == 0 && alone[i + 2] == 0;
    differing += std::memcmp(&alone[i], &afterAnother[i], 4) != 0;
  }
  EXPECT_GT(black, 0) << "some of the row is the black outline";
  EXPECT_EQ(differing, 0) << "pixels of the row that the draw before changed";
}

// A 16 x 16 sprite of one colour.
void makeSprite(OpenGLVerivure& engine, int n, int red, int green, int blue) {
  ImageBuffer image;
  ASSERT_TRUE(image.resize(16, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<uint8_t>(red), p[1] = static_cast<uint8_t>(green), p[2] = static_cast<uint8_t>(blue), p[3] = 255;
    }
  }
  ASSERT_TRUE(setSpriteImage(engine, n, image, false));
}

TEST_F(MeshDrawing, BothTextureUnitsFromSpritesOrTheSlotsOwnTable) {
  constexpr int CYAN = 40, YELLOW = 41;
  makeSprite(*engine_, CYAN, 0, 255, 255);
  makeSprite(*engine_, YELLOW, 255, 255, 0);
  test::buildObject(SLOT, {test::square(0, 0, -10, 3)}, WHITE);
  // Two textures modulate each other: cyan times yellow is green.
  struct Case {
    int a, b;
    Rgba expected;
  } cases[] = {{CYAN, YELLOW, {0, 255, 0, 255}}, {CYAN, -1, {0, 255, 255, 255}}, {-1, -1, {255, 255, 255, 255}}};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setObjectTextures(c.a, c.b);
    drawObjectFrame(SLOT, 0);
    EXPECT_EQ(pixelAt(128, 64), c.expected) << c.a << ", " << c.b;
  }
  // A scene file's slot: each mesh names its textures in the slot's table; an index past the
  // table binds nothing.
  setObjectTextures(-1, -1);
  ObjectSlot& slot = *objectSlot(SLOT);
  slot.multiMesh = 1;
  slot.textures = {spriteTextureName(CYAN), spriteTextureName(YELLOW)};
  struct TableCase {
    int a, b;
    Rgba expected;
  } tableCases[] = {{0, 1, {0, 255, 0, 255}}, {1, 7, {255, 255, 0, 255}}, {-1, 0, {255, 255, 255, 255}}};
  for (const TableCase& c : tableCases) {
    slot.meshes[0].textureA = c.a;
    slot.meshes[0].textureB = c.b;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawObjectFrame(SLOT, 0);
    EXPECT_EQ(pixelAt(128, 64), c.expected) << "table " << c.a << ", " << c.b;
  }
  // The table's names belong to the sprites here, not to the slot.
  slot.textures.clear();
  deleteSprite(*engine_, CYAN);
  deleteSprite(*engine_, YELLOW);
}

TEST_F(MeshDrawing, SphereMappingTakesTheTextureFromTheNormals) {
  // Red with a blue middle. The square's own coordinates put its centre on the texture's
  // corner (red); sphere mapping of a square facing the eye puts it on the middle (blue).
  constexpr int MAP = 43;
  ImageBuffer image;
  ASSERT_TRUE(image.resize(16, 16));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool middle = x >= 4 && x < 12 && y >= 4 && y < 12;
      uint8_t* p = image.pixel(x, y);
      p[0] = middle ? 0 : 255, p[1] = 0, p[2] = middle ? 255 : 0, p[3] = 255;
    }
  }
  ASSERT_TRUE(setSpriteImage(*engine_, MAP, image, false));
  test::buildObject(SLOT, {test::square(0, 0, -10, 3)}, WHITE);
  setObjectTextures(MAP, -1);
  for (int mapping : {0, 1}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setEnvironmentMapping(mapping);
    drawObjectFrame(SLOT, 0);
    EXPECT_EQ(pixelAt(128, 64), mapping ? (Rgba{0, 0, 255, 255}) : (Rgba{255, 0, 0, 255})) << "mapping " << mapping;
  }
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  setEnvironmentMapping(0);
  setObjectTextures(-1, -1);
  deleteSprite(*engine_, MAP);
}

TEST_F(MeshDrawing, BumpMappingLightsAFlatNormalMapByTheLightsDirection) {
  constexpr int NORMAL_MAP = 42;
  ImageBuffer flat;
  ASSERT_TRUE(flat.resize(16, 16));
  std::fill(flat.pixels, flat.pixels + 16 * 16 * 4, static_cast<uint8_t>(255));
  ASSERT_TRUE(setSpriteImage(*engine_, NORMAL_MAP, flat, true));
  test::buildObject(SLOT, {test::square(0, 0, -10, 3)}, WHITE);
  setObjectTextures(NORMAL_MAP, -1);
  // The map's normals point straight out of the square: a light in front of it gives full
  // brightness, a light in its plane none.
  struct Case {
    double x, z;
    int brightness;
  } cases[] = {{0, 1000, 255}, {1000, -10, 0}};
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setLight(-1, WHITE, c.x, 0, c.z, 0, 0, 0, 1);
    drawObjectFrame(SLOT, 0);
    setLight(-1, WHITE, 0, 0, 0, 0, 0, 0, 0);
    const Rgba p = pixelAt(128, 64);
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(p[channel], c.brightness, 6) << c.x << ", " << c.z;
  }
  setObjectTextures(-1, -1);
  deleteSprite(*engine_, NORMAL_MAP);
}

TEST_F(MeshDrawing, BumpMappingLightVectorsInTheRenderBuffer) {
  test::buildObject(SLOT, {test::square(0, 0, -10, 3)}, WHITE);
  // A light far out on the square's normal: every vertex sees it along (0, 0, 1) of its frame.
  setLight(-1, WHITE, 0, 0, 1000, 0, 0, 0, 1);
  drawObjectFrame(SLOT, 0);
  setLight(-1, WHITE, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(mesh().hasTangents, 1);
  for (const VertexRecord& v : mesh().renderBuffer) {
    EXPECT_NEAR(v.lightVector[0], 0.5f, 0.01f);
    EXPECT_NEAR(v.lightVector[1], 0.5f, 0.01f);
    EXPECT_NEAR(v.lightVector[2], 1.0f, 0.01f);
  }
}

}  // namespace
}  // namespace vantrel
