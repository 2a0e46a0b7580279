// Scene files on a real GL context: their images become the slot's textures (an image that
// does not decode leaves no texture), and emptying the slot deletes them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx3d/mesh_files.h"
#include "gfx3d/object_commands.h"
#include "gfx3d/scene3d.h"
#include "tests/gfx2d/gl_fixture.h"
#include "tests/gfx2d/image_fixtures.h"
#include "tests/support/test_support.h"

using namespace vantrel;

namespace {

// The smallest mesh file: version 2.0, one frame of a strip separator and three corners.
std::string triangleFile() {
  std::string out(reinterpret_cast<const char*>(MESH_FILE_MAGIC), 4);
  // put appends the raw in-memory bytes of its argument, sizeof value of them: 8 for the double, 4
  // for each int32, 12 for a row of three corner floats.
  auto put = [&out](const auto& value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(2.0);
  put(int32_t{1});
  put(int32_t{2});
  put(int32_t{4});
  put(SEPARATOR_STRIP);
  put(PACKED_WHITE);
  for (int i = 0; i < 8; ++i) put(0.0f);
  put(int32_t{4});
  const float corners[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int n = 0; n < 4; ++n) {
    put(corners[n]);
    out.push_back(0);
    out.push_back(static_cast<char>(n == 0 ? 0 : 1));
  }
  return out;
}

}  // namespace

TEST(MeshSceneGl, ImagesBecomeTheSlotsTexturesAndLeaveWithIt) {
  REQUIRE_GL_ENGINE(e);
  createScene3D();
  test::TemporaryFolder tmp;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  test::writeWholeFile(tmp.file("red.bmp"), test::makeBitmap(40, 2, 2, 24, {}, {0xff0000, 0xff0000, 0xff0000, 0xff0000}));
  test::writeWholeFile(tmp.file("broken.bmp"), "BM not a bitmap");
  test::writeWholeFile(tmp.file("tri.ddd"), triangleFile());
  test::writeWholeFile(tmp.file("scene.ddd"),
                       ";DDW\n[textures]\ncount=3\n1=red.bmp\n2=broken.bmp\n3=red.bmp\n[objects]\ncount=1\n1=tri.ddd\n1ta=3\n");
  loadObject(StringValue(tmp.file("scene.ddd").c_str()), 0);
  ObjectSlot& slot = scene3D()->slots[0];
  ASSERT_EQ(slot.textures.size(), 3u);
  EXPECT_NE(slot.textures[0], 0u);
  EXPECT_TRUE(glIsTexture(slot.textures[0]));
  EXPECT_EQ(slot.textures[1], 0u) << "an image that does not decode gives no texture";
  // Entries 1 and 3 both name red.bmp, yet each gets its own GL texture.
  EXPECT_NE(slot.textures[2], slot.textures[0]) << "each entry is a texture of its own";
  ASSERT_EQ(slot.meshes.size(), 1u);
  // The scene file's 1ta=3 names texture entry 3, kept zero-based as 2.
  EXPECT_EQ(slot.meshes[0].textureA, 2);
  // The file's four nodes, a separator and three corners, give one triangle.
  EXPECT_EQ(countObjectTriangles(0), 1);

  // The name is saved first because emptying the slot clears the textures list that holds it.
  const uint32_t first = slot.textures[0];
  // startObject followed at once by endObject rebuilds slot 0 with nothing in it, which empties
  // the slot.
  startObject(0);
  endObject();
  EXPECT_TRUE(slot.textures.empty());
  EXPECT_FALSE(glIsTexture(first)) << "emptying the slot deletes its textures";
  destroyScene3D();
  unsetenv("TMPDIR");
  // Checked last, after the scene is destroyed, so a GL error raised while loading, deleting or
  // destroying still shows.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
