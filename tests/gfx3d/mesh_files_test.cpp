// Mesh files and object slots without a window: the binary layout (both variants, version
// limits), the text layout, scene files, the writer's round trips, bad input, and the building
// commands with their frame-size check and triangle queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/data_stream.h"
#include "gfx3d/mesh_files.h"
#include "gfx3d/object_commands.h"
#include "gfx3d/scene3d.h"
#include "tests/support/test_support.h"

using namespace vantrel;

namespace {

// Appends the raw bytes of any value in host byte order, so the fields land exactly where the
// reader looks for them; for an array such as float[3], sizeof covers the whole array, so all 12
// bytes are written.
template <typename T>
void put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A binary mesh file made in code; tests change fields or bytes to make it bad.
struct BinaryMesh {
  // One entry per node and frame; normal is an index into MESH_NORMAL_TABLE, and palette is an
  // index into the palette vector, whose entry 0 is the separator.
  struct Node {
    float position[3];
    uint8_t normal;
    uint8_t palette;
  };
  // At 2.0 or above, positions are written as three floats; below 2.0, each coordinate is one
  // byte, and every frame also carries offset and step.
  double version = 2.0;
  // Entry 0 marks a strip separator, so a node that points at palette 0 starts a new strip instead
  // of carrying a colour.
  std::vector<int32_t> palette = {SEPARATOR_STRIP, 0x0000ff, 0x00ff00};
  // The count written to the file is uv.size() / 2, the number of entries rather than the number
  // of floats.
  std::vector<float> uv;  // u, v per entry
  std::vector<std::vector<Node>> frames;
  // offset and step are written only below version 2.0; the test at the quantised load expects
  // position = (byte - offset) * step.
  float offset[3] = {0, 0, 0};
  float step[3] = {1, 1, 1};

  // A strip of four corners after its separator, in the given number of frames; frame f is
  // moved by f along x.
  static BinaryMesh strip(int frameCount) {
    // Node 0 duplicates node 1 at the origin and is the separator; nodes 1 to 4 form the strip, so
    // one frame gives 2 triangles.
    BinaryMesh mesh;
    const float corners[5][3] = {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 2}};
    for (int n = 0; n < 5; ++n) {
      // Entry n has u = n * 0.25 and v = 1 - n * 0.125, so node 4 has (1, 0.5).
      mesh.uv.push_back(static_cast<float>(n) * 0.25f);
      mesh.uv.push_back(1.0f - static_cast<float>(n) * 0.125f);
    }
    for (int f = 0; f < frameCount; ++f) {
      std::vector<Node> nodes;
      for (int n = 0; n < 5; ++n) {
        // The normal index is n * 30 (0 to 120). The palette index is 0 for node 0, then 2, 1, 2,
        // 1, so node 4 takes colour 0x0000ff.
        Node node{{corners[n][0] + static_cast<float>(f), corners[n][1], corners[n][2]},
                  static_cast<uint8_t>(n * 30), static_cast<uint8_t>(n == 0 ? 0 : 1 + n % 2)};
        nodes.push_back(node);
      }
      mesh.frames.push_back(nodes);
    }
    return mesh;
  }

  // Layout: 4 magic bytes, the version double at bytes 4 to 11, then int32 counts at 12 (frames),
  // 16 (colours) and 20 (texture entries). The colours and texture floats follow, then the frames.
  // The bad-input test patches these offsets directly.
  std::string bytes() const {
    std::string out;
    out.append(reinterpret_cast<const char*>(MESH_FILE_MAGIC), 4);
    put(out, version);
    put(out, static_cast<int32_t>(frames.size()));
    put(out, static_cast<int32_t>(palette.size()));
    put(out, static_cast<int32_t>(uv.size() / 2));
    for (int32_t colour : palette) put(out, colour);
    for (float value : uv) put(out, value);
    for (const std::vector<Node>& nodes : frames) {
      // Each frame starts with its node count. At version 2.0 a node takes 14 bytes (12 for the
      // position plus normal and palette); below 2.0 a node takes 5 bytes after a 24-byte offset
      // and step header.
      put(out, static_cast<int32_t>(nodes.size()));
      if (version < 2.0) {
        put(out, offset);
        put(out, step);
      }
      for (const Node& node : nodes) {
        if (version < 2.0) {
          for (float p : node.position) out.push_back(static_cast<char>(static_cast<uint8_t>(p)));
        } else {
          put(out, node.position);
        }
        out.push_back(static_cast<char>(node.normal));
        out.push_back(static_cast<char>(node.palette));
      }
    }
    return out;
  }
};

// Overwrites four bytes at the given offset in host order; it is used to corrupt a single header
// count.
void patch32(std::string& bytes, size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); }

// A scene on an engine without a window, a fresh folder, and the runtime log inside it.
class MeshFiles : public ::testing::Test {
 protected:
  // Pointing TMPDIR at the fresh folder makes the runtime log ErrorLog.txt land there, where log()
  // reads it. The engine is set before the scene is created, and TearDown undoes the steps in
  // reverse order.
  void SetUp() override {
    setEnv("TMPDIR", tmp_.path());
    setEngine(&engine_);
    createScene3D();
    scene_ = scene3D();
  }
  void TearDown() override {
    destroyScene3D();
    setEngine(nullptr);
    unsetenv("TMPDIR");
  }
  static void setEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
  std::string file(const std::string& name) const { return tmp_.file(name); }
  std::string write(const std::string& name, const std::string& contents) const {
    test::writeWholeFile(file(name), contents);
    return file(name);
  }
  // A missing log reads as "", so the tests can compare against "" to mean that nothing was
  // logged.
  std::string log() const {
    return test::fileExists(tmp_.file("ErrorLog.txt")) ? test::readWholeFile(tmp_.file("ErrorLog.txt")) : "";
  }
  // This indexes the scene's slot vector directly, so callers must pass a valid index.
  ObjectSlot& slot(int index) { return scene_->slots[static_cast<size_t>(index)]; }
  // Loads the bytes into slot 0 through the loadObject command; true when the slot is used.
  bool load(const std::string& bytes, int index = 0) {
    // Every call rewrites the same mesh.ddd, which is why the expected log lines name
    // file("mesh.ddd").
    loadObject(StringValue(write("mesh.ddd", bytes).c_str()), index);
    return slot(index).used != 0;
  }

  test::TemporaryFolder tmp_;
  OpenGLVerivure engine_;
  Verivure3D* scene_ = nullptr;
};

// With a unit vector on one side, this dot product is the cosine of the angle between the two
// vectors.
float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The largest angle between a unit vector and its closest table entry is below 15 degrees.
constexpr float NORMAL_QUANTISATION_COSINE = 0.96f;

// Positions, texture coordinates and colours must match exactly. Normals are compared only where
// a's normal has a squared length above 0.5 (a zero normal is skipped), and then only to within
// the table's quantisation, because the writer stores an index into the table rather than the
// vector.
void expectSameTriangles(const MeshObjectX& a, const MeshObjectX& b, const char* what) {
  ASSERT_EQ(a.frames.size(), b.frames.size()) << what;
  for (size_t f = 0; f < a.frames.size(); ++f) {
    const std::vector<VertexRecord>& ta = a.frames[f].triangles;
    const std::vector<VertexRecord>& tb = b.frames[f].triangles;
    ASSERT_EQ(ta.size(), tb.size()) << what << ", frame " << f;
    ASSERT_FALSE(ta.empty()) << what;
    for (size_t i = 0; i < ta.size(); ++i) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(ta[i].position[k], tb[i].position[k]) << what << ", vertex " << i;
      EXPECT_EQ(ta[i].uv[0], tb[i].uv[0]) << what << ", vertex " << i;
      EXPECT_EQ(ta[i].uv[1], tb[i].uv[1]) << what << ", vertex " << i;
      EXPECT_EQ(ta[i].colour, tb[i].colour) << what << ", vertex " << i;
      if (dot(ta[i].normal, ta[i].normal) > 0.5f) {
        EXPECT_GE(dot(ta[i].normal, tb[i].normal), NORMAL_QUANTISATION_COSINE) << what << ", vertex " << i;
      }
    }
  }
}

}  // namespace

// Each table entry must be unit length and must map back to its own index. Scaling an entry by 3
// must give the same index, which shows the search does not depend on length.
TEST(MeshNormalTable, EveryEntryIsItsOwnClosestAndUnitLength) {
  EXPECT_FLOAT_EQ(MESH_NORMAL_TABLE[0][0], -0.525731f);
  EXPECT_FLOAT_EQ(MESH_NORMAL_TABLE[161][2], -0.425325f);
  for (int t = 0; t < MESH_NORMAL_COUNT; ++t) {
    EXPECT_NEAR(dot(MESH_NORMAL_TABLE[t], MESH_NORMAL_TABLE[t]), 1.0f, 1e-5f) << "entry " << t;
    EXPECT_EQ(closestNormalIndex(MESH_NORMAL_TABLE[t]), t);
    float longer[3] = {MESH_NORMAL_TABLE[t][0] * 3, MESH_NORMAL_TABLE[t][1] * 3, MESH_NORMAL_TABLE[t][2] * 3};
    EXPECT_EQ(closestNormalIndex(longer), t) << "normalised before the search";
  }
}

// Versions 1.02 to 2.00 inclusive are accepted. NaN and infinity are rejected and printed as "nan"
// and "inf" in the message.
TEST_F(MeshFiles, BinaryVersionLimits) {
  struct Case {
    double version;
    bool accepted;
    const char* message;
  } cases[] = {
      {1.02, true, ""},
      {2.0, true, ""},
      {1.01, false, "Wrong .ddd version: 1.01. Can use 1.02-2.00\n"},
      {2.01, false, "Wrong .ddd version: 2.01. Can use 1.02-2.00\n"},
      {std::numeric_limits<double>::quiet_NaN(), false, "Wrong .ddd version: nan. Can use 1.02-2.00\n"},
      {std::numeric_limits<double>::infinity(), false, "Wrong .ddd version: inf. Can use 1.02-2.00\n"},
  };
  // Each case starts from a fresh one-frame strip, and the log is removed first so that it holds
  // only this case's lines.
  for (const Case& c : cases) {
    BinaryMesh mesh = BinaryMesh::strip(1);
    mesh.version = c.version;
    std::remove(file("ErrorLog.txt").c_str());
    EXPECT_EQ(load(mesh.bytes()), c.accepted) << "version " << c.version;
    if (c.accepted) {
      EXPECT_EQ(log(), "");
      // One separator plus four corners gives two strip triangles.
      EXPECT_EQ(countObjectTriangles(0), 2);
    } else {
      // A rejected file logs the reason, then "# read error", then the path, each on its own line.
      EXPECT_EQ(log(), std::string(c.message) + "# read error\n" + file("mesh.ddd") + "\n");
      EXPECT_TRUE(slot(0).meshes.empty()) << "a failed load leaves the slot empty";
    }
  }
}

TEST_F(MeshFiles, QuantisedBinaryDequantisesAndNegatesVThenSavesAsVersionTwo) {
  BinaryMesh mesh = BinaryMesh::strip(2);
  mesh.version = 1.5;
  mesh.offset[0] = 1;
  mesh.offset[1] = -2;
  mesh.step[0] = 0.5f;
  mesh.step[2] = 2;
  ASSERT_TRUE(load(mesh.bytes()));
  const MeshObjectX& loaded = slot(0).meshes[0];
  ASSERT_EQ(loaded.frames.size(), 2u);
  // Frame 1 is moved by 1 in x, so the stored bytes are (5, 4, 2); with offset (1, -2, 0) and step
  // (0.5, 1, 2), this gives (2, 6, 4).
  const VertexRecord& node = loaded.frames[1].nodes[4];  // q = (4 + 1, 4, 2)
  EXPECT_FLOAT_EQ(node.position[0], (5 - 1) * 0.5f);
  EXPECT_FLOAT_EQ(node.position[1], (4 + 2) * 1.0f);
  EXPECT_FLOAT_EQ(node.position[2], 2 * 2.0f);
  EXPECT_FLOAT_EQ(node.uv[0], 1.0f);
  EXPECT_FLOAT_EQ(node.uv[1], -0.5f) << "v negated below version 2.0";
  // Node 4 was written with normal index 4 * 30 = 120.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(node.normal[k], MESH_NORMAL_TABLE[120][k]);
  EXPECT_EQ(node.colour, 0x0000ff);
  // Colour 0x0000ff has its low byte at 0xff, and that byte becomes the first float component,
  // 1.0.
  EXPECT_FLOAT_EQ(node.colourFloats[0], 1.0f);

  ASSERT_EQ(saveObject(StringValue(file("saved.ddd").c_str()), 0), 1);
  std::string saved = test::readWholeFile(file("saved.ddd"));
  double version = 0;
  // The version double sits right after the 4 magic bytes.
  std::memcpy(&version, saved.data() + 4, 8);
  EXPECT_EQ(version, 2.0);
  loadObject(StringValue(file("saved.ddd").c_str()), 1);
  ASSERT_EQ(slot(1).used, 1);
  const MeshObjectX& again = slot(1).meshes[0];
  for (size_t f = 0; f < 2; ++f) {
    ASSERT_EQ(again.frames[f].nodes.size(), loaded.frames[f].nodes.size());
    for (size_t n = 0; n < loaded.frames[f].nodes.size(); ++n) {
      const VertexRecord& a = loaded.frames[f].nodes[n];
      const VertexRecord& b = again.frames[f].nodes[n];
      // A bitwise comparison works here because version 2.0 stores the dequantised floats
      // unchanged.
      EXPECT_EQ(std::memcmp(a.position, b.position, 12), 0) << "frame " << f << " node " << n;
      EXPECT_EQ(std::memcmp(a.normal, b.normal, 12), 0) << "table normals come back as they were";
      EXPECT_EQ(a.uv[1], b.uv[1]) << "the negated v is stored, so it loads back identical";
      EXPECT_EQ(a.colour, b.colour);
    }
  }
}

// Two frames of six vertices each are built, with the second moved by 1 in x. Colours alternate
// between two values, so the palette stays small enough to save. Six nodes in one strip give 4
// triangles.
TEST_F(MeshFiles, BuiltMeshRoundTripsThroughTheWriter) {
  setNormalMode(2);
  startObject(3);
  const double corners[6][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 1}, {3, 3, 0}, {1, 6, 2}, {4, 5, 0}};
  for (int f = 0; f < 2; ++f) {
    startObjectFrame(f);
    for (int n = 0; n < 6; ++n) {
      addObjectVertex(corners[n][0] + f, corners[n][1], corners[n][2], n * 0.2, n * 0.1, n % 2 ? 0x102030 : PACKED_WHITE);
    }
  }
  endObject();
  ASSERT_EQ(slot(3).used, 1);
  ASSERT_EQ(saveObject(StringValue(file("built.ddd").c_str()), 3), 1);
  loadObject(StringValue(file("built.ddd").c_str()), 4);
  ASSERT_EQ(slot(4).used, 1);
  expectSameTriangles(slot(3).meshes[0], slot(4).meshes[0], "built mesh");
  EXPECT_EQ(countObjectTriangles(4), 4);
}

TEST_F(MeshFiles, TextLayoutFacesBecomeFans) {
  // Two frames of four points; a quad face (2 triangles) and a triangle face.
  const std::string text =
      "DDDA 1.1 # version\n"
      "4  0 0  1 0  1 1  0 1\n"
      "2\n"
      "255 0 0 4  0 0 1 1 2 2 3 3\n"
      "-1 300 7.9 3  0 0 2 2 1 1\n"
      "2\n"
      "4  0 0 0 0 0 1   1 0 0 0 0 1   1 1 0 0 0 1   0 1 0 0 0 1\n"
      "4  0 0 5 0 0 1   1 0 5 0 0 1   1 1 5 0 0 1   0 1 5 0 0 1\n";
  // The first face has colour 255 0 0 and stores 0x0000ff, so the first component is the low byte.
  // Each frame holds a separator per face followed by that face's corners: 5 nodes plus 4 nodes
  // gives 9.
  ASSERT_TRUE(load(text));
  const MeshObjectX& mesh = slot(0).meshes[0];
  ASSERT_EQ(mesh.frames.size(), 2u);
  EXPECT_EQ(mesh.frames[0].nodes.size(), 9u) << "a separator per face, then its corners";
  EXPECT_EQ(countObjectTriangles(0), 3);
  EXPECT_EQ(mesh.frames[0].nodes[0].colour, SEPARATOR_FAN);
  EXPECT_EQ(mesh.frames[0].nodes[1].colour, 0x0000ff);
  // The second face's components -1, 300 and 7.9 become 0, 255 and 7, packed as 0x07ff00.
  EXPECT_EQ(mesh.frames[0].nodes[6].colour, 0x07ff00) << "components clamped to 0..255 and truncated";
  EXPECT_FLOAT_EQ(mesh.frames[1].nodes[3].position[2], 5.0f);
  // Node 3 uses texture entry 2, which is (1, 1), so its v is stored as -1.
  EXPECT_FLOAT_EQ(mesh.frames[0].nodes[3].uv[1], -1.0f) << "v negated";
  EXPECT_FLOAT_EQ(mesh.frames[0].nodes[3].normal[2], 1.0f) << "version 1.1 carries normals";
  EXPECT_EQ(mesh.hasNormals, 1);

  ASSERT_EQ(saveObject(StringValue(file("text.ddd").c_str()), 0), 1);
  loadObject(StringValue(file("text.ddd").c_str()), 1);
  ASSERT_EQ(slot(1).used, 1);
  expectSameTriangles(mesh, slot(1).meshes[0], "text mesh");
}

// The body holds one white triangle over three points in z = 0. The 1.1 cases append normals
// because that version expects them.
TEST_F(MeshFiles, TextVersionAndTokenLimits) {
  const std::string body = " 0 1 255 255 255 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";
  struct Case {
    std::string text;
    bool accepted;
    const char* what;
  } cases[] = {
      {"DDDA 1.0" + body, true, "version 1.0 without normals"},
      {"DDDA 1.1" + body + " 0 0 1 0 0 1 0 0 1", true, "1.1 passes in single precision"},
      {"DDDA 1.2" + body, false, "above 1.1"},
      {"DDDA one" + body, true, "a version that is no number reads as 0"},
      {"DDDA 1.05x" + body, true, "a version read as far as it is a number"},
      {"DDDA 1.15x" + body + " 0 0 1 0 0 1 0 0 1", false, "a version above 1.1 before the letter"},
      {"DDDA nan" + body, false, "a version that is not finite"},
      {"DDDA -inf" + body, false, "an infinite version"},
      {"DDDB 1.0" + body, false, "not DDDA"},
      {"DDDA" + std::string(5000, ' ') + "1.0" + std::string(3000, '\n') + body, true, "blanks do not count toward a token"},
      {"DDDA 1.0 0 1 255 255 255 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 " + std::string(1023, '0'), true, "a token of 1023 characters"},
      {"DDDA 1.0 0 1 255 255 255 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 " + std::string(1024, '0'), false, "a token of 1024 characters"},
  };
  // Slot 0 is reused across cases, so a rejected file must also clear a mesh left there by an
  // earlier accepted one.
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.text), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_TRUE(slot(0).meshes.empty()) << c.what;
    }
  }
  // Version 1.0 nodes get smooth normals of their faces: the triangle lies in z = 0.
  ASSERT_TRUE(load("DDDA 1.0" + body));
  const VertexRecord& node = slot(0).meshes[0].frames[0].nodes[1];
  EXPECT_NEAR(std::fabs(node.normal[2]), 1.0f, 1e-6f);
}

// Slot 0 is filled first, so each failing load must also empty a slot that was in use.
TEST_F(MeshFiles, BadInputFailsTheLoadAndLeavesTheSlotEmpty) {
  const BinaryMesh good = BinaryMesh::strip(2);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto withBytes = [&](const char* what, size_t offset, int32_t value) {
    std::string bytes = good.bytes();
    patch32(bytes, offset, value);
    cases.push_back({what, bytes});
  };
  // The header claims 2e9 frames in a file of a few hundred bytes.
  withBytes("frame count 2e9 in a small file", 12, 2000000000);
  withBytes("negative colour count", 16, -1);
  // 4 * 0x40000001 = 0x100000004, which becomes 4 in 32 bits, so a size check done in 32-bit
  // arithmetic would pass.
  withBytes("colour count beyond the file", 16, 0x40000001);  // 4 x count wraps 32 bits
  // 8 * 0x20000001 = 0x100000008, which wraps to 8.
  withBytes("texture count beyond the file", 20, 0x20000001);  // 8 x count wraps 32 bits
  // 24 header bytes plus 3 colours of 4 bytes and 10 floats of 4 bytes gives offset 76.
  const size_t firstFrame = 24 + 4 * good.palette.size() + 4 * good.uv.size();
  // 14 * 0x12492493 = 2^32 + 10, which wraps to 10, the size of less than one node.
  withBytes("node count beyond the file", firstFrame, 0x12492493);  // 14 x count wraps 32 bits
  withBytes("negative node count", firstFrame, -5);
  {
    std::string bytes = good.bytes();
    // The cuts end inside the magic, inside the version, just before the texture count, inside the
    // first node count, and one byte before the end.
    for (size_t cut : {size_t{3}, size_t{11}, size_t{20}, firstFrame + 2, bytes.size() - 1}) {
      cases.push_back({"short read", bytes.substr(0, cut)});
    }
  }
  {
    BinaryMesh bad = good;
    // Index 162 is one past the entries 0 to 161 checked in the normal table test.
    bad.frames[1][2].normal = 162;
    cases.push_back({"normal index beyond the table", bad.bytes()});
  }
  {
    BinaryMesh bad = good;
    // There are 3 colours, so index 3 is out of range.
    bad.frames[0][3].palette = 3;
    cases.push_back({"palette index beyond the palette", bad.bytes()});
  }
  {
    BinaryMesh bad = good;
    // This leaves 4 texture entries for 5 nodes.
    bad.uv.resize(8);
    cases.push_back({"fewer texture entries than nodes", bad.bytes()});
  }
  {
    BinaryMesh bad = good;
    // Frame 1 keeps 4 nodes while frame 0 has 5.
    bad.frames[1].pop_back();
    cases.push_back({"frames of different node counts", bad.bytes()});
  }
  {
    BinaryMesh bad = good;
    bad.version = 1.5;
    std::string bytes = bad.bytes();
    // A quantised node is 5 bytes, so dropping 7 bytes cuts the last frame inside a node.
    cases.push_back({"quantised frame cut short", bytes.substr(0, bytes.size() - 7)});
  }
  // The head gives one texture entry, one face with colour 9 9 9 over corners 0, 1 and 2, and one
  // frame; each case supplies only the point count and the points.
  const std::string textHead = "DDDA 1.0 1 0 0 1 9 9 9 3 0 0 1 0 2 0 1 ";
  // The frame has 2 points, but the face refers to point 2.
  cases.push_back({"text vertex index beyond the frame", textHead + "2 0 0 0 1 0 0"});
  // Three points need 9 coordinates, but only 8 follow.
  cases.push_back({"text frame cut short", textHead + "3 0 0 0 1 0 0 0 1"});
  cases.push_back({"text texture index beyond the table", "DDDA 1.0 1 0 0 1 9 9 9 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0"});
  cases.push_back({"text face count beyond the file", "DDDA 1.0 0 2000000000 9 9 9 3"});
  cases.push_back({"text corner count beyond the file", "DDDA 1.0 0 1 9 9 9 1e9 0 0"});
  cases.push_back({"text negative count", "DDDA 1.0 0 1 9 9 9 -3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0"});
  cases.push_back({"text index not finite", "DDDA 1.0 0 1 9 9 9 3 0 0 inf 0 2 0 1 3 0 0 0 1 0 0 0 1 0"});
  cases.push_back({"empty file", ""});

  ASSERT_TRUE(load(good.bytes(), 0));
  for (const Case& c : cases) {
    std::remove(file("ErrorLog.txt").c_str());
    EXPECT_FALSE(load(c.bytes)) << c.what;
    EXPECT_TRUE(slot(0).meshes.empty()) << c.what << ": the slot is left empty";
    EXPECT_EQ(countObjectTriangles(0), 0) << c.what;
    std::string text = log();
    // The reason line differs from case to case, so only the read-error line and the path are
    // checked.
    EXPECT_NE(text.find("# read error\n" + file("mesh.ddd") + "\n"), std::string::npos) << c.what << ": " << text;
  }

  // A file without frames loads as a mesh without frames: no slot, and no line in the log.
  std::string noFrames = good.bytes();
  // A frame count of 0 is well formed: loadMeshBytes returns true with no frames, but the
  // loadObject command leaves the slot unused and logs nothing.
  patch32(noFrames, 12, 0);
  for (const std::string& bytes : {noFrames, std::string("DDDA 1.0 0 1 9 9 9 3 0 0 1 0 2 0 0")}) {
    std::remove(file("ErrorLog.txt").c_str());
    MeshObjectX mesh;
    EXPECT_TRUE(loadMeshBytes(mesh, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "none"));
    EXPECT_TRUE(mesh.frames.empty());
    EXPECT_FALSE(load(bytes));
    EXPECT_TRUE(slot(0).meshes.empty());
    EXPECT_EQ(log(), "");
  }
}

// The scene file declares 4 objects but names only 3 files, and one of them is missing. Key case
// is ignored: "3TA" counts as "3ta".
TEST_F(MeshFiles, SceneFileLoadsItsMeshesWithTextureIndices) {
  const std::string sub = file("models");
  ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
  test::writeWholeFile(sub + "/a.ddd", BinaryMesh::strip(1).bytes());
  test::writeWholeFile(sub + "/b.ddd", BinaryMesh::strip(3).bytes());
  test::writeWholeFile(sub + "/scene.ddd",
                       ";DDW scene\n[Textures]\ncount=2\n1=missing.png\n2=none.png\n"
                       "[objects]\ncount=4\n1=a.ddd\n2=b.ddd\n3=gone.ddd\n2ta=1\n2tb=-1\n3TA=2\n1tb=0\n");
  // The test expects "3TA=2" to give textureA 1, "2ta=1" to give 0, "2tb=-1" to stay -1, "1tb=0"
  // to give 0, and keys that are not given to give 0.
  loadObject(StringValue((sub + "/scene.ddd").c_str()), 7);
  const ObjectSlot& scene = slot(7);
  EXPECT_EQ(scene.used, 1);
  EXPECT_EQ(scene.multiMesh, 1);
  ASSERT_EQ(scene.meshes.size(), 4u);
  // One texture handle is kept per declared texture, and each stays 0 when no GL context exists.
  EXPECT_EQ(scene.textures, (std::vector<uint32_t>{0, 0})) << "no texture without a GL context";
  const int expected[4][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(scene.meshes[i].textureA, expected[i][0]) << "object " << i + 1;
    EXPECT_EQ(scene.meshes[i].textureB, expected[i][1]) << "object " << i + 1;
  }
  EXPECT_EQ(scene.meshes[1].frames.size(), 3u);
  EXPECT_TRUE(scene.meshes[2].frames.empty()) << "a missing file leaves its mesh empty";
  EXPECT_GT(scene.meshes[1].frames[2].boundingRadius, 0.0f);
  // Meshes a and b contribute two strip triangles each, and the empty meshes contribute none.
  EXPECT_EQ(countObjectTriangles(7), 4);

  // The first mesh of a scene slot is what saveObject writes.
  ASSERT_EQ(saveObject(StringValue(file("first.ddd").c_str()), 7), 1);
  loadObject(StringValue(file("first.ddd").c_str()), 8);
  expectSameTriangles(scene.meshes[0], slot(8).meshes[0], "scene's first mesh");
}

TEST_F(MeshFiles, SaveRefusesWhatItCannotWrite) {
  StringValue target(file("out.ddd").c_str());
  // Saving an empty slot returns 0 without creating the file.
  EXPECT_EQ(saveObject(target, 5), 0) << "an empty slot";
  ASSERT_TRUE(load(BinaryMesh::strip(1).bytes(), 5));
  // Starting a new object in a loaded slot clears it.
  startObject(5);  // empties the slot
  EXPECT_EQ(saveObject(target, 5), 0) << "an emptied slot";
  // 4096 is not a slot the scene holds, and the save returns 0.
  EXPECT_EQ(saveObject(target, 4096), 0);
  // Stdout is captured so that the building commands' printed lines stay out of the test output.
  testing::internal::CaptureStdout();
  startObject(6);
  // Colour i runs from 0 to 299, so every vertex brings a new colour.
  for (int i = 0; i < 300; ++i) addObjectVertex(i % 7, i % 5, i % 3, 0, 0, i);
  endObject();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(slot(6).used, 1);
  EXPECT_EQ(saveObject(target, 6), 0) << "300 colours do not fit the one-byte index";
  EXPECT_FALSE(test::fileExists(file("out.ddd"))) << "nothing written under the name";
  ASSERT_TRUE(load(BinaryMesh::strip(1).bytes(), 5));
  char block[64] = {};
  // The save must return 0 and leave the memory block unwritten.
  EXPECT_EQ(saveObject(memoryName(block, sizeof block), 5), 0) << "memory names are refused";
  EXPECT_EQ(block[0], 0);
}

TEST_F(MeshFiles, FrameSizeCheckNamesTheFirstFrameThatDiffers) {
  // This is static because the sink is a lambda without captures, which can reach only static
  // storage.
  static std::string debug;
  debug.clear();
  setDebugOutputSink([](const char* text) { debug += text; });
  testing::internal::CaptureStdout();
  startObject(2);
  // Four vertices in frame 0 become 5 nodes and five in frame 1 become 6, so the message counts a
  // separator node per frame.
  for (int i = 0; i < 4; ++i) addObjectVertex(i, i % 2, 0, 0, 0, PACKED_WHITE);
  startObjectFrame(1);
  for (int i = 0; i < 5; ++i) addObjectVertex(i, i % 2, 1, 0, 0, PACKED_WHITE);
  endObject();
  std::string output = testing::internal::GetCapturedStdout();
  setDebugOutputSink(nullptr);
  EXPECT_EQ(debug, "TXFrame 1 has 6 nodes, but must have (like frame 0) 5 nodes\n");
  EXPECT_EQ(output, "0 2\n0 3\n0 4\n0 5\n1 2\n1 3\n1 4\n1 5\n1 6\n");
  // The mismatch leaves the slot unused but keeps its mesh and nodes; no triangles are built.
  EXPECT_EQ(slot(2).used, 0);
  ASSERT_EQ(slot(2).meshes.size(), 1u);
  EXPECT_EQ(slot(2).meshes[0].frames[1].nodes.size(), 6u) << "the nodes stay";
  EXPECT_EQ(countObjectTriangles(2), 0) << "no triangles are built";
  EXPECT_EQ(countObjectTriangles(9), 0) << "an empty slot";
  // A negative slot index also counts 0 triangles.
  EXPECT_EQ(countObjectTriangles(-1), 0);
}

TEST_F(MeshFiles, BuildingCommandsAndTriangleQuery) {
  EXPECT_EQ(findFreeObjectSlot(), 0);
  // Without startObject, adding a vertex and starting or ending a strip leave slot 0 unused.
  addObjectVertex(1, 2, 3, 0, 0, 0);  // outside a building phase: nothing
  startObjectStrip();
  endObject();
  EXPECT_EQ(slot(0).used, 0);

  testing::internal::CaptureStdout();
  startObject(0);
  const double strip[5][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {0, 4}};
  for (int i = 0; i < 5; ++i) addObjectVertex(strip[i][0], strip[i][1], 0, 0.5, 0.25 * i, 0x030201);
  startObjectStrip();
  // A strip needs at least three nodes to make a triangle.
  addObjectVertex(9, 9, 9, 0, 0, PACKED_WHITE);  // a strip of one node adds nothing
  endObject();
  testing::internal::GetCapturedStdout();
  // A strip of n nodes gives n - 2 triangles, so 5 nodes give 3.
  EXPECT_EQ(countObjectTriangles(0), 3) << "a strip of 5 nodes";
  EXPECT_EQ(findFreeObjectSlot(), 1);

  // Loading into the slot being built ends the building phase.
  startObject(5);
  loadObject(StringValue(write("five.ddd", BinaryMesh::strip(1).bytes()).c_str()), 5);
  addObjectVertex(1, 1, 1, 0, 0, PACKED_WHITE);
  EXPECT_EQ(slot(5).meshes[0].frames[0].nodes.size(), 5u) << "the loaded mesh gets no node";

  DoubleArray corners;
  // The result has 3 rows, one per corner, and 9 columns: x, y, z, u, v, colour, then the normal
  // in columns 6 to 8.
  getObjectTriangle(0, 0, 1, corners);
  ASSERT_EQ(corners.sizes[0], 3);
  ASSERT_EQ(corners.sizes[1], 9);
  // The second strip triangle is (R, Q, S) = nodes 2, 1, 3.
  EXPECT_EQ(element(corners, 0, 0), 0);
  EXPECT_EQ(element(corners, 0, 1), 2);
  EXPECT_EQ(element(corners, 1, 0), 2);
  EXPECT_EQ(element(corners, 2, 1), 2);
  EXPECT_EQ(element(corners, 0, 3), 0.5);
  // Node 2 was given v = 0.25 * 2 = 0.5, and it is returned as stored, negated.
  EXPECT_EQ(element(corners, 0, 4), -0.5) << "v as stored";
  EXPECT_EQ(element(corners, 0, 5), 0x030201);
  EXPECT_NEAR(std::fabs(element(corners, 0, 8)), 1.0, 1e-6) << "a normal across the flat strip";

  DoubleArray untouched;
  // Triangle 3 does not exist (there are only triangles 0 to 2), yet the array is still sized to 3
  // rows and holds zeros.
  getObjectTriangle(0, 0, 3, untouched);
  EXPECT_EQ(untouched.sizes[0], 3) << "redimensioned even beyond the last triangle";
  EXPECT_EQ(element(untouched, 0, 0), 0);

  // x is scaled by 2 and y by 3, so node 1 moves from x 2 to 4, and node 3 from y 2 to 6.
  scaleObject(0, 2, 3, 1);
  getObjectTriangle(0, 0, 1, corners);
  EXPECT_EQ(element(corners, 1, 0), 4);
  EXPECT_EQ(element(corners, 2, 1), 6);
  const Frame& frame = slot(0).meshes[0].frames[0];
  for (const VertexRecord& vertex : frame.triangles) {
    EXPECT_NEAR(dot(vertex.normal, vertex.normal), 1.0f, 1e-5f) << "normals stay unit vectors";
  }
  // The centre's x is the mean of the 9 triangle corners' x values after scaling; the node x
  // values 0, 4, 0, 4, 0 make the three triangles sum to 4 + 8 + 4 = 16, giving 16/9.
  EXPECT_FLOAT_EQ(frame.boundingCentre[0], 16.0f / 9.0f);
  // Scaling must update the render buffer to match the triangles.
  EXPECT_EQ(slot(0).meshes[0].renderBuffer.size(), frame.triangles.size());
  EXPECT_EQ(slot(0).meshes[0].renderBuffer[3].position[0], frame.triangles[3].position[0]) << "the render buffer follows";
}

TEST_F(MeshFiles, LoadFromMemoryNameAndUnresolvableName) {
  std::string bytes = BinaryMesh::strip(1).bytes();
  // loadObjectFile reads the bytes through a memory name, without a file on disk.
  ASSERT_TRUE(loadObjectFile(slot(1), memoryName(bytes.data(), static_cast<uint32_t>(bytes.size())).text()));
  EXPECT_EQ(slot(1).used, 1);
  EXPECT_EQ(countObjectTriangles(1), 2);
  // Unlike bad bytes, which empty the slot, a name that cannot be resolved leaves slot 1 with its
  // loaded mesh.
  loadObject(StringValue(file("no-such.ddd").c_str()), 1);
  EXPECT_EQ(slot(1).used, 1) << "a name that cannot be resolved changes nothing";
}
