// Spheres, boxes and rays against triangle lists, the rigid inverse and the debug outlines.
#include "gfx3d/collision_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantrel {
namespace {

// A frame over positions (three floats a vertex) with its bounds: the mean and the largest
// distance from it.
struct TestFrame {
  // frame.vertices points into this vector's storage.
  std::vector<float> positions;
  CollisionFrame frame;
  // For twoTriangles the mean is (4/3, 4/3, -2.5). The farthest vertex, (4, 0, 0), gives radius
  // sqrt(64/9 + 16/9 + 6.25) ≈ 3.89.
  explicit TestFrame(std::vector<float> p) : positions(std::move(p)) {
    frame.vertices = positions.data();
    frame.vertexCount = static_cast<int>(positions.size() / 3);
    // Three floats per vertex: positions are packed with nothing between them.
    frame.strideFloats = 3;
    for (int v = 0; v < frame.vertexCount; ++v) {
      for (int i = 0; i < 3; ++i) frame.centre[i] += positions[v * 3 + i] / static_cast<float>(frame.vertexCount);
    }
    for (int v = 0; v < frame.vertexCount; ++v) {
      float squared = 0;
      for (int i = 0; i < 3; ++i) squared += std::pow(positions[v * 3 + i] - frame.centre[i], 2.0f);
      frame.radius = std::max(frame.radius, std::sqrt(squared));
    }
  }
};

// Triangle 0 in the plane z = 0, triangle 1 (first vertex 3) the same shape at z = -5.
TestFrame twoTriangles() {
  return TestFrame({0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, -5, 4, 0, -5, 0, 4, -5});
}

TEST(CollisionMath, SphereTable) {
  const TestFrame t = twoTriangles();
  // Triangle 0 is the right triangle (0,0,0), (4,0,0), (0,4,0). In the edge cases, centre (2,
  // -0.5, 0.3) is sqrt(0.25 + 0.09) ≈ 0.583 from the edge's middle (2, 0, 0): radius 0.7 reaches
  // it, 0.55 does not.
  struct Case {
    float x, y, z, radius;
    bool hit;
    int vertex;
    const char* what;
  } cases[] = {
      {1, 1, 0.5f, 1, true, 0, "projection inside the first triangle"},
      {1, 1, 2, 1, false, NO_TRIANGLE, "above the plane by more than the radius"},
      {2, -0.5f, 0.3f, 0.7f, true, 0, "outside the outline, within reach of an edge's middle"},
      {2, -0.5f, 0.3f, 0.55f, false, NO_TRIANGLE, "outside the outline, the edge out of reach"},
      {0.1f, 0.1f, 0.1f, 0.5f, true, NO_TRIANGLE, "contains the first vertex: a hit without a triangle"},
      {1, 1, -5.5f, 1, true, 3, "only the second triangle"},
      {100, 0, 0, 1, false, NO_TRIANGLE, "beyond the bounds"},
  };
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    // 99 is no valid answer, so a call that leaves vertex unset fails the check.
    int vertex = 99;
    EXPECT_EQ(sphereHitsFrame(t.frame, centre, c.radius, vertex), c.hit) << c.what;
    EXPECT_EQ(vertex, c.vertex) << c.what;
  }
}

TEST(CollisionMath, BoxTable) {
  const TestFrame t = twoTriangles();
  // s ≈ 0.3536, so the turned half axes (s, s, 0) and (-s, s, 0) are 0.5 long, the same box turned
  // 45 degrees. Its corners then lie 2s ≈ 0.707 from the centre. At (2.4, 2.4) the nearest corner
  // is (1.693, 2.4), x + y = 4.09, past the edge x + y = 4; at 2.3 it is 3.89, over it. The
  // unturned corner at (2.4, 2.4) is (1.9, 1.9), 3.8.
  const float s = 0.5f * std::sqrt(0.5f);
  struct Case {
    float x, y, z;
    float half[3][3];
    bool hit;
    int vertex;
    const char* what;
  } cases[] = {
      {1, 1, 0, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, true, 0, "around the first triangle's inside"},
      {1, 1, 1, {{0.4f, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.4f}}, false, NO_TRIANGLE, "above the plane"},
      {1, 1, -5, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, true, 3, "only the second triangle"},
      {3, 3, 0, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, false, NO_TRIANGLE, "beyond the slanted edge"},
      {2.2f, 2.2f, 0, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, true, 0, "over the slanted edge"},
      // Turned 45 degrees about z, its corners point along x and y and reach less far
      // towards the slanted edge than the unturned box, which would touch it from (2.4, 2.4).
      {2.4f, 2.4f, 0, {{s, s, 0}, {-s, s, 0}, {0, 0, 0.5f}}, false, NO_TRIANGLE, "turned, short of the slanted edge"},
      {2.3f, 2.3f, 0, {{s, s, 0}, {-s, s, 0}, {0, 0, 0.5f}}, true, 0, "turned, its corner over the edge"},
      {2.4f, 2.4f, 0, {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}, true, 0, "unturned, its corner over the edge"},
  };
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    int vertex = 99;
    EXPECT_EQ(boxHitsFrame(t.frame, centre, c.half, vertex), c.hit) << c.what;
    EXPECT_EQ(vertex, c.vertex) << c.what;
  }
}

TEST(CollisionMath, LongThinBoxReachingIntoTheBoundsHits) {
  // The box's bounding sphere and the frame's overlap although the sum of their squared radii
  // is less than the squared distance of their centres; its end covers the corner (-1, 0, 0).
  const TestFrame t({-1, 0, 0, 1, 0, 0, 0, 1, 0});
  // The frame's bounds are centre (0, 1/3, 0) and radius sqrt(10/9) ≈ 1.054; the box's radius is
  // about 2. The squared radii sum to about 5.11, below the squared distance of about 8.81, yet 2
  // + 1.054 exceeds 2.97, and the box's end at x = -0.95 covers (-1, 0, 0).
  const float centre[3] = {-2.95f, 0, 0};
  const float half[3][3] = {{2, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}};
  int vertex = 99;
  EXPECT_TRUE(boxHitsFrame(t.frame, centre, half, vertex));
  EXPECT_EQ(vertex, 0);
}

// Hits in front give positive distances, hits behind negative ones, and a miss gives 0 with
// NO_TRIANGLE. From (1, 1, -2) going down, triangle 1 is 3 ahead and triangle 0 is 2 behind, so 3
// wins.
TEST(CollisionMath, RayTable) {
  const TestFrame t = twoTriangles();
  struct Case {
    float origin[3], step[3];
    float distance;
    int vertex;
    const char* what;
  } cases[] = {
      {{1, 1, 5}, {0, 0, -1}, 5, 0, "the nearer of two in front"},
      {{1, 1, -2}, {0, 0, -1}, 3, 3, "one in front beats one behind"},
      {{1, 1, -10}, {0, 0, -1}, -5, 3, "both behind: the one closest to the origin"},
      {{1, 1, -10}, {0, 0, 1}, 5, 3, "the same from the other side"},
      {{1, 1, 0}, {0, 0, -1}, 5, 3, "starting on a triangle: that one does not count"},
      {{1, 1, 0}, {0, 0, 1}, -5, 3, "starting on a triangle, the other one behind"},
      {{2, 0, 5}, {0, 0, -1}, 5, 0, "through an edge"},
      {{1, 1, 1}, {1, 0, 0}, 0, NO_TRIANGLE, "parallel to the planes"},
      {{10, 10, 5}, {0, 0, -1}, 0, NO_TRIANGLE, "beside both"},
  };
  for (const Case& c : cases) {
    int vertex = 99;
    EXPECT_FLOAT_EQ(rayHitsFrame(t.frame, c.origin, c.step, vertex), c.distance) << c.what;
    EXPECT_EQ(vertex, c.vertex) << c.what;
  }
}

TEST(CollisionMath, DegenerateAndShortFramesNeverHit) {
  // The three points are collinear, so no plane can be formed; two has too few vertices for a
  // triangle.
  const TestFrame flat({0, 0, 0, 1, 1, 1, 2, 2, 2});  // a triangle without area
  const float origin[3] = {1, 0, 0}, step[3] = {0, 1, 0};
  int vertex = 99;
  EXPECT_EQ(rayHitsFrame(flat.frame, origin, step, vertex), 0);
  EXPECT_EQ(vertex, NO_TRIANGLE);
  TestFrame two({0, 0, 0, 1, 0, 0});
  const float centre[3] = {0, 0, 0};
  const float half[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FALSE(sphereHitsFrame(two.frame, centre, 10, vertex));
  EXPECT_FALSE(boxHitsFrame(two.frame, centre, half, vertex));
}

TEST(CollisionMath, RayDistanceChoice) {
  struct Case {
    float candidate, best;
    bool better;
  } cases[] = {{1, 0, true}, {-1, 0, true},  {0, 5, false}, {0, 0, false}, {2, 3, true},
               {3, 2, false}, {1, -1, true}, {-1, 1, false}, {-1, -2, true}, {-2, -1, false}};
  for (const Case& c : cases) EXPECT_EQ(rayDistanceIsBetter(c.candidate, c.best), c.better) << c.candidate << " vs " << c.best;
}

TEST(CollisionMath, SphereAgainstTheCentredBox) {
  struct Case {
    float x, y, z, radius;
    bool hit;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0, true},   // inside, any radius
      {3, 0, 0, 1, true},            // touching the face x = 2
      {3, 0, 0, 0.99f, false},
      {3, 2, 0, 1.4f, false},        // towards the edge (2, 1): sqrt 2 away
      {3, 2, 0, 1.42f, true},
  };
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    // Sizes 4, 2, 6 are whole sizes, so the faces are at x = ±2, y = ±1. From (3, 2, 0) the
    // nearest box point is (2, 1, 0), sqrt 2 ≈ 1.414 away: radius 1.4 misses, 1.42 hits.
    EXPECT_EQ(sphereHitsCentredBox(centre, c.radius, 4, 2, 6), c.hit) << c.x << "," << c.y << "," << c.z << " r " << c.radius;
  }
}

TEST(CollisionMath, RigidInverseUndoesTurnAndMoveButNotScale) {
  const Matrix4 motion = multiply(translationMatrix(3, -2, 7), rotationMatrix(30, 0.3f, 1, -0.5f));
  const Matrix4 inverse = rigidInverse(motion);
  const float p[3] = {1.5f, -4, 2};
  float world[3], back[3];
  carryPoint(motion, p, world);
  carryPoint(inverse, world, back);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-5f);
  const Matrix4 scaled = multiply(translationMatrix(1, 0, 0), scaleMatrix(2, 2, 2));
  carryPoint(rigidInverse(scaled), world, back);
  // The scaled matrix maps x to 2x + 1. Its rigid inverse takes the translation off but applies
  // the scale again rather than halving, so x comes back as (world x - 1) * 2.
  EXPECT_NEAR(back[0], (world[0] - 1) * 2, 1e-4f);
}

TEST(CollisionMath, DebugOutlines) {
  const float centre[3] = {1, 2, 3};
  const std::vector<Segment> sphere = wireSphereSegments(centre, 2.5f);
  // Every endpoint of the 240 segments lies 2.5 from the centre.
  EXPECT_EQ(sphere.size(), 240u);
  for (const Segment& s : sphere) {
    for (const float* p : {s.a, s.b}) {
      EXPECT_NEAR(std::hypot(p[0] - 1, p[1] - 2, p[2] - 3), 2.5f, 1e-4f);
    }
  }
  const std::vector<Segment> box = boxEdgeSegments(centre, 2, 4, 6);
  ASSERT_EQ(box.size(), 12u);
  int perAxis[3] = {};
  for (const Segment& s : box) {
    const float d[3] = {s.b[0] - s.a[0], s.b[1] - s.a[1], s.b[2] - s.a[2]};
    for (int i = 0; i < 3; ++i) {
      if (d[i] != 0) {
        // Each of the 12 edges runs along one axis, from lower to higher coordinate, over the
        // whole size 2, 4 or 6.
        EXPECT_FLOAT_EQ(d[i], 2.0f * static_cast<float>(i + 1));
        ++perAxis[i];
      }
    }
    // Each endpoint is half a size away from the centre on every axis, so both ends are box
    // corners.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(std::fabs(s.a[i] - centre[i]), static_cast<float>(i + 1));
  }
  EXPECT_EQ(perAxis[0], 4);
  EXPECT_EQ(perAxis[1], 4);
  EXPECT_EQ(perAxis[2], 4);
}

}  // namespace
}  // namespace vantrel
