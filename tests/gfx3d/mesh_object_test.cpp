// Mesh records without a window: runs of nodes into triangles (lists, strips, fans), the
// palette and the colour-array flag, smooth and flat normals, tangents, bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "gfx3d/mesh_object.h"

using namespace vantrel;

namespace {

// A vertex at (x, y, z) with the given colour and texture coordinate; every other field is what
// makeVertex(colour) sets.
VertexRecord node(float x, float y, float z, int32_t colour = PACKED_WHITE, float u = 0, float v = 0) {
  VertexRecord record = makeVertex(colour);
  record.position[0] = x;
  record.position[1] = y;
  record.position[2] = z;
  record.uv[0] = u;
  record.uv[1] = v;
  return record;
}

// A mesh of one frame: a separator of the given colour, then n nodes numbered by their x.
MeshObjectX meshOfRun(int32_t separator, int n) {
  MeshObjectX mesh;
  mesh.frames.emplace_back();
  mesh.frames[0].nodes.push_back(makeVertex(separator));
  // x numbers each node so triangleNodes can read it back, and y alternates 0, 1, 0, ... so any
  // three consecutive nodes span a nonzero area, which the winding test needs.
  for (int i = 0; i < n; ++i) mesh.frames[0].nodes.push_back(node(static_cast<float>(i), static_cast<float>(i % 2), 0));
  return mesh;
}

// Each vertex of frame 0's triangles read back as the node number held in its x, in build order,
// three entries a triangle.
std::vector<int> triangleNodes(const MeshObjectX& mesh) {
  std::vector<int> order;
  for (const VertexRecord& vertex : mesh.frames[0].triangles) order.push_back(static_cast<int>(vertex.position[0]));
  return order;
}

// Twice the signed area of the three vertices from t in the xy plane, the z part of (t1 - t0) x
// (t2 - t0): positive turns counterclockwise seen from +z, negative clockwise.
float signedArea(const VertexRecord* t) {
  return (t[1].position[0] - t[0].position[0]) * (t[2].position[1] - t[0].position[1]) -
         (t[2].position[0] - t[0].position[0]) * (t[1].position[1] - t[0].position[1]);
}

}  // namespace

// A strip of five gives (0,1,2), (2,1,3), (2,3,4), every second triangle with its first two nodes
// swapped; a list of seven keeps two whole triangles and drops node 6; a fan shares node 0; a
// strip of two nodes gives nothing.
TEST(MeshBuild, RunTypesGiveTheirTriangles) {
  struct Case {
    int32_t separator;
    int nodes;
    std::vector<int> expected;
  } cases[] = {
      {SEPARATOR_STRIP, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {SEPARATOR_LIST, 7, {0, 1, 2, 3, 4, 5}},
      {SEPARATOR_FAN, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {SEPARATOR_STRIP, 2, {}},
  };
  for (const Case& c : cases) {
    MeshObjectX mesh = meshOfRun(c.separator, c.nodes);
    mesh.build();
    EXPECT_EQ(triangleNodes(mesh), c.expected) << "separator " << c.separator << ", " << c.nodes << " nodes";
    EXPECT_EQ(mesh.renderBuffer.size(), mesh.frames[0].triangles.size()) << "the render buffer copies frame 0";
  }
}

TEST(MeshBuild, StripTrianglesKeepTheWindingOfTheFirst) {
  MeshObjectX mesh = meshOfRun(SEPARATOR_STRIP, 5);
  mesh.build();
  const std::vector<VertexRecord>& t = mesh.frames[0].triangles;
  ASSERT_EQ(t.size(), 9u);
  // Nodes (0,0), (1,1), (2,0) give (1)(0) - (2)(1) = -2; the swapped second triangle (2,0), (1,1),
  // (3,1) gives (-1)(1) - (1)(1) = -2, the same sign, which each later triangle must match.
  float first = signedArea(&t[0]);
  ASSERT_NE(first, 0.0f);
  for (size_t i = 3; i < t.size(); i += 3) {
    EXPECT_GT(signedArea(&t[i]) * first, 0.0f) << "triangle " << i / 3 << " turns the other way";
  }
}

TEST(MeshBuild, NodesBeforeTheFirstSeparatorFormAList) {
  MeshObjectX mesh;
  mesh.frames.emplace_back();
  // Four nodes with no separator ahead of them act as a list: (0, 1, 2) is formed and node 3, not
  // a whole group of three, is dropped.
  for (int i = 0; i < 4; ++i) mesh.frames[0].nodes.push_back(node(static_cast<float>(i), 0, 0));
  mesh.frames[0].nodes.push_back(makeVertex(SEPARATOR_FAN));
  // After the fan separator nodes 4 to 7 give (4, 5, 6) and (4, 6, 7), both around node 4.
  for (int i = 4; i < 8; ++i) mesh.frames[0].nodes.push_back(node(static_cast<float>(i), static_cast<float>(i % 2), 0));
  mesh.build();
  EXPECT_EQ(triangleNodes(mesh), (std::vector<int>{0, 1, 2, 4, 5, 6, 4, 6, 7}));
}

// The palette lists colours in order of first appearance with no repeats, the separator's own
// colour as entry 0; in these cases the flag is 1 only where the corners mix two colours.
TEST(MeshPalette, CollectsFirstEntriesAndSetsTheColourArrayFlag) {
  struct Case {
    std::vector<int32_t> colours;
    std::vector<int32_t> palette;
    int useColourArray;
  } cases[] = {
      {{PACKED_WHITE, PACKED_WHITE, PACKED_WHITE}, {SEPARATOR_STRIP, PACKED_WHITE}, 0},
      {{255, PACKED_WHITE, 255}, {SEPARATOR_STRIP, 255, PACKED_WHITE}, 1},
      {{-4, -4, -4}, {SEPARATOR_STRIP, -4}, 0},
  };
  for (const Case& c : cases) {
    MeshObjectX mesh;
    mesh.frames.emplace_back();
    mesh.frames[0].nodes.push_back(makeVertex(SEPARATOR_STRIP));
    for (size_t i = 0; i < c.colours.size(); ++i) mesh.frames[0].nodes.push_back(node(static_cast<float>(i), static_cast<float>(i % 2), 0, c.colours[i]));
    collectPalette(mesh);
    mesh.build();
    EXPECT_EQ(mesh.palette, c.palette);
    EXPECT_EQ(mesh.useColourArray, c.useColourArray) << "first colour " << c.colours[0];
    for (const VertexRecord& n : mesh.frames[0].nodes) EXPECT_EQ(mesh.palette[n.paletteIndex], n.colour);
  }
}

TEST(MeshPalette, MoreThan256ColoursKeepIndicesInsideThePalette) {
  MeshObjectX mesh;
  mesh.frames.emplace_back();
  // Colours 0 to 299, each once and with no separator, give 300 palette entries, more than one
  // byte can index; each node's index must still fall inside the palette.
  for (int i = 0; i < 300; ++i) mesh.frames[0].nodes.push_back(node(0, 0, 0, i));
  collectPalette(mesh);
  EXPECT_EQ(mesh.palette.size(), 300u);
  for (const VertexRecord& n : mesh.frames[0].nodes) EXPECT_LT(n.paletteIndex, mesh.palette.size());
}

// Two list triangles folded along a shared edge whose corners are separate nodes: flat
// normals are each face's own, smooth normals on the shared edge are the mean of both faces.
TEST(MeshNormals, FlatAndSmoothGrouping) {
  auto makeMesh = [] {
    MeshObjectX mesh;
    mesh.frames.emplace_back();
    std::vector<VertexRecord>& n = mesh.frames[0].nodes;
    n.push_back(makeVertex(SEPARATOR_LIST));
    n.push_back(node(0, 0, 0));
    n.push_back(node(1, 0, 0));
    n.push_back(node(0, 1, 0));
    n.push_back(node(1, 0, 0));
    n.push_back(node(0, 1, 0));
    // The second face's (c - a) x (b - a) is (0, 1, 1) x (-1, 1, 0) = (-1, -1, 1), so the shared
    // corners at (1, 0, 0) and (0, 1, 0) mix (0, 0, -1) with that direction and their z rises
    // above -1.
    n.push_back(node(1, 1, 1));
    return mesh;
  };
  MeshObjectX flat = makeMesh();
  computeNormals(flat, true, false, false);
  EXPECT_EQ(flat.hasNormals, 1);
  const std::vector<VertexRecord>& f = flat.frames[0].nodes;
  // (c - a) x (b - a) for (0,0,0), (1,0,0), (0,1,0) is (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
  for (int i : {1, 2, 3}) EXPECT_FLOAT_EQ(f[i].normal[2], -1.0f) << "node " << i;
  MeshObjectX smooth = makeMesh();
  // Only the third argument differs from the flat call; with it set, nodes at one position share
  // one normal.
  computeNormals(smooth, true, true, false);
  const std::vector<VertexRecord>& s = smooth.frames[0].nodes;
  EXPECT_FLOAT_EQ(s[1].normal[2], -1.0f) << "the corner of one face only keeps that face's normal";
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s[2].normal[k], s[4].normal[k]) << "one position, one normal";
  float length = std::sqrt(s[2].normal[0] * s[2].normal[0] + s[2].normal[1] * s[2].normal[1] + s[2].normal[2] * s[2].normal[2]);
  EXPECT_NEAR(length, 1.0f, 1e-6f);
  EXPECT_GT(s[2].normal[2], -1.0f + 1e-3f) << "the shared edge leans toward the second face";

  // Distinct points never merge: a list triangle at z = 256 and one at the origin with the
  // opposite turn keep their own normals.
  MeshObjectX apart;
  apart.frames.emplace_back();
  std::vector<VertexRecord>& n = apart.frames[0].nodes;
  n.push_back(makeVertex(SEPARATOR_LIST));
  for (float z : {0.0f, 256.0f}) {
    n.push_back(node(0, 0, z));
    // At z = 256 the last two corners swap, so (c - a) x (b - a) is (1, 0, 0) x (0, 1, 0) = (0, 0,
    // 1); both triangles share x and y, so only z keeps their corners apart.
    n.push_back(z == 0 ? node(1, 0, z) : node(0, 1, z));
    n.push_back(z == 0 ? node(0, 1, z) : node(1, 0, z));
  }
  computeNormals(apart, true, true, false);
  EXPECT_FLOAT_EQ(apart.frames[0].nodes[1].normal[2], -1.0f);
  EXPECT_FLOAT_EQ(apart.frames[0].nodes[4].normal[2], 1.0f);
}

TEST(MeshNormals, PresentNormalsAreKeptAndTangentsFollowTexture) {
  MeshObjectX mesh;
  mesh.frames.emplace_back();
  std::vector<VertexRecord>& n = mesh.frames[0].nodes;
  n.push_back(makeVertex(SEPARATOR_LIST));
  // u grows along x, v along y.
  n.push_back(node(0, 0, 0, PACKED_WHITE, 0, 0));
  n.push_back(node(2, 0, 0, PACKED_WHITE, 1, 0));
  n.push_back(node(0, 2, 0, PACKED_WHITE, 0, 1));
  // hasNormals set by hand marks the normals as given, so computeNormals must keep node 1's
  // made-up 7 while still working out tangents.
  n[1].normal[1] = 7;
  mesh.hasNormals = 1;
  computeNormals(mesh, true, true, true);
  EXPECT_EQ(mesh.frames[0].nodes[1].normal[1], 7.0f) << "normals that came with the mesh stay";
  EXPECT_EQ(mesh.hasTangents, 1);
  const VertexRecord& v = mesh.frames[0].nodes[1];
  // The tangent follows u and the binormal v: u gains 1 over 2 units of x, v 1 over 2 units of y,
  // and both come out as unit vectors (1, 0, 0) and (0, 1, 0).
  EXPECT_NEAR(v.tangent[0], 1.0f, 1e-6f);
  EXPECT_NEAR(v.tangent[1], 0.0f, 1e-6f);
  EXPECT_NEAR(v.binormal[1], 1.0f, 1e-6f);
  EXPECT_NEAR(v.binormal[0], 0.0f, 1e-6f);
  // No build() call comes before this, so the three triangle vertices show that computeNormals
  // built the triangles itself.
  EXPECT_EQ(mesh.frames[0].triangles.size(), 3u) << "triangles built again";
}

TEST(MeshBounds, CentreAndRadiusOverTriangleVertices) {
  MeshObjectX mesh;
  mesh.frames.emplace_back();
  std::vector<VertexRecord>& n = mesh.frames[0].nodes;
  n.push_back(makeVertex(SEPARATOR_LIST));
  n.push_back(node(0, 0, 0));
  n.push_back(node(3, 0, 0));
  n.push_back(node(0, 3, 0));
  n.push_back(node(100, 100, 100));  // dropped by the list: not a triangle vertex
  mesh.frames.emplace_back();        // a frame without triangles
  mesh.build();
  computeBounds(mesh);
  // The centre is the mean of the three triangle vertices, (0 + 3 + 0) / 3 = 1 in x and y, not the
  // box middle 1.5; the radius reaches the farthest vertex, (3, 0, 0) or (0, 3, 0), at sqrt(2² +
  // 1²) = sqrt(5).
  EXPECT_FLOAT_EQ(mesh.frames[0].boundingCentre[0], 1.0f);
  EXPECT_FLOAT_EQ(mesh.frames[0].boundingCentre[1], 1.0f);
  EXPECT_FLOAT_EQ(mesh.frames[0].boundingRadius, std::sqrt(5.0f));
  // A frame with no triangles keeps radius 0.
  EXPECT_EQ(mesh.frames[1].boundingRadius, 0.0f);
}
