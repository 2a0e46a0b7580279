// Sphere, box and ray against a frame's triangles, and the debug outlines of the queries.
#include "gfx3d/collision_math.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The projected point is inside the triangle when the angles it sees between consecutive
// corners add up to (nearly) a full turn.
constexpr float FULL_TURN = 6.2203536f;
// Below this product of lengths angleBetween answers 0, as when the point lies on a corner.
constexpr float TINY_LENGTH_PRODUCT = 1e-8f;
// Segments shorter than this count as the single point a.
constexpr float SHORTEST_EDGE = 1e-8f;

struct Vec {
  float x, y, z;
};

Vec at(const float* p) { return {p[0], p[1], p[2]}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(Vec a) { return std::sqrt(dot(a, a)); }

// The offset is vertex times stride in floats, taken in ptrdiff_t: with stride 8, vertex 5 starts
// 40 floats in.
const float* corner(const CollisionFrame& frame, int vertex) {
  return frame.vertices + static_cast<std::ptrdiff_t>(vertex) * frame.strideFloats;
}

// A trailing partial triangle is dropped: 14 vertices give 12; null vertices or fewer than 3 give
// 0.
int wholeTriangleVertices(const CollisionFrame& frame) {
  if (!frame.vertices || frame.vertexCount < 3) return 0;
  return frame.vertexCount - frame.vertexCount % 3;
}

// The clamp keeps acos inside its domain when rounding pushes the cosine just past 1 or -1.
float angleBetween(Vec a, Vec b) {
  const float lengths = length(a) * length(b);
  if (lengths <= TINY_LENGTH_PRODUCT) return 0;
  return std::acos(std::clamp(dot(a, b) / lengths, -1.0f, 1.0f));
}

// Seen from a point inside the triangle the three angles close a full turn; from a point of the
// plane outside it they add up to less.
bool projectionInside(Vec p, Vec a, Vec b, Vec c) {
  const Vec pa = a - p, pb = b - p, pc = c - p;
  return angleBetween(pa, pb) + angleBetween(pb, pc) + angleBetween(pc, pa) >= FULL_TURN;
}

// The point of the segment (a, b) closest to p; a itself for a segment shorter than 1e-8.
Vec closestOnSegment(Vec p, Vec a, Vec b) {
  // The projection along the edge is clamped to its length: a (0,0,0), b (2,0,0) and p (3,1,0)
  // give along 3, clamped to 2, the point b.
  const Vec edge = b - a;
  const float edgeLength = length(edge);
  if (edgeLength < SHORTEST_EDGE) return a;
  const Vec direction = edge * (1 / edgeLength);
  const float along = std::clamp(dot(p - a, direction), 0.0f, edgeLength);
  return a + direction * along;
}

// A plane distance equal to the radius is no touch. Without area the normal is zero, so the plane
// test always passes and the projected point is the centre itself.
bool sphereTouchesTriangle(Vec centre, float radius, Vec a, Vec b, Vec c) {
  Vec normal = cross(b - a, c - a);
  const float normalLength = length(normal);
  // A triangle without area has no plane: every point lies "in" it, and only its edges count.
  normal = normalLength > 0 ? normal * (1 / normalLength) : Vec{0, 0, 0};
  const float signedDistance = dot(centre - a, normal);
  if (std::fabs(signedDistance) >= radius) return false;
  if (projectionInside(centre - normal * signedDistance, a, b, c)) return true;
  const Vec edges[3][2] = {{a, b}, {b, c}, {c, a}};
  for (const auto& edge : edges) {
    if (length(centre - closestOnSegment(centre, edge[0], edge[1])) < radius) return true;
  }
  return false;
}

// Whether the ranges of box and triangle on the axis are disjoint.
bool separates(Vec axis, Vec centre, const Vec half[3], const Vec corners[3]) {
  const float middle = dot(centre, axis);
  const float reach = std::fabs(dot(half[0], axis)) + std::fabs(dot(half[1], axis)) + std::fabs(dot(half[2], axis));
  const float p0 = dot(corners[0], axis), p1 = dot(corners[1], axis), p2 = dot(corners[2], axis);
  const float low = std::min({p0, p1, p2}), high = std::max({p0, p1, p2});
  return low > middle + reach || high < middle - reach;
}

// Overlap is declared only after all thirteen axes fail to separate; the first separating axis
// ends the test.
bool boxOverlapsTriangle(Vec centre, const Vec half[3], const Vec corners[3]) {
  for (int i = 0; i < 3; ++i) {
    if (separates(half[i], centre, half, corners)) return false;
  }
  const Vec edges[3] = {corners[1] - corners[0], corners[2] - corners[1], corners[0] - corners[2]};
  if (separates(cross(edges[0], edges[1]), centre, half, corners)) return false;
  for (const Vec& edge : edges) {
    for (int i = 0; i < 3; ++i) {
      if (separates(cross(edge, half[i]), centre, half, corners)) return false;
    }
  }
  return true;
}

}  // namespace

// Element [row*4+column] goes to [column*4+row], transposing the 3 x 3 part; the translation is
// read from elements 12 to 14.
Matrix4 rigidInverse(const Matrix4& m) {
  Matrix4 inverse = identityMatrix();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) inverse.m[column * 4 + row] = m.m[row * 4 + column];
  }
  for (int row = 0; row < 3; ++row) {
    // Row `row` of R^T is column `row` of R.
    inverse.m[12 + row] = -(m.m[row * 4 + 0] * m.m[12] + m.m[row * 4 + 1] * m.m[13] + m.m[row * 4 + 2] * m.m[14]);
  }
  return inverse;
}

void carryPoint(const Matrix4& m, const float p[3], float out[3]) {
  const float in[4] = {p[0], p[1], p[2], 1};
  float result[4];
  transformPoint(m, in, result);
  out[0] = result[0], out[1] = result[1], out[2] = result[2];
}

// Squared bounding test: radius 1, frame radius 4 and centres 6 apart give 25 < 36, no hit.
// Triangles are tried in order and the first touching one ends the scan.
bool sphereHitsFrame(const CollisionFrame& frame, const float centreIn[3], float radius, int& hitVertex) {
  hitVertex = NO_TRIANGLE;
  const int count = wholeTriangleVertices(frame);
  if (count == 0) return false;
  const Vec centre = at(centreIn);
  const Vec toBounds = centre - at(frame.centre);
  const float reach = radius + frame.radius;
  if (reach * reach < dot(toBounds, toBounds)) return false;
  const Vec toFirst = centre - at(frame.vertices);
  if (radius * radius >= dot(toFirst, toFirst)) return true;
  for (int v = 0; v < count; v += 3) {
    if (sphereTouchesTriangle(centre, radius, at(corner(frame, v)), at(corner(frame, v + 1)), at(corner(frame, v + 2)))) {
      hitVertex = v;
      return true;
    }
  }
  return false;
}

bool boxHitsFrame(const CollisionFrame& frame, const float centreIn[3], const float halfAxes[3][3], int& hitVertex) {
  hitVertex = NO_TRIANGLE;
  const int count = wholeTriangleVertices(frame);
  if (count == 0) return false;
  const Vec centre = at(centreIn);
  const Vec half[3] = {at(halfAxes[0]), at(halfAxes[1]), at(halfAxes[2])};
  // Bounding spheres of the frame and of the box (the half diagonal) that do not meet.
  const Vec toBounds = centre - at(frame.centre);
  // For orthogonal half axes the length of their sum is the half diagonal: (1,0,0), (0,2,0) and
  // (0,0,2) give 3.
  const float reach = frame.radius + length(half[0] + half[1] + half[2]);
  if (dot(toBounds, toBounds) > reach * reach) return false;
  for (int v = 0; v < count; v += 3) {
    const Vec corners[3] = {at(corner(frame, v)), at(corner(frame, v + 1)), at(corner(frame, v + 2))};
    if (boxOverlapsTriangle(centre, half, corners)) {
      hitVertex = v;
      return true;
    }
  }
  return false;
}

// Traced: best -5 and candidate -2 give true; best 3 and candidate -1 give false; best 0, meaning
// nothing yet, accepts any nonzero candidate.
bool rayDistanceIsBetter(float candidate, float best) {
  if (candidate == 0) return false;
  if (best == 0) return true;
  if (candidate > 0) return best < 0 || candidate < best;
  return best < 0 && candidate > best;
}

// An empty frame skips the loop and returns 0 with NO_TRIANGLE; there is no bounds test, so every
// whole triangle is tried and the best distance kept.
float rayHitsFrame(const CollisionFrame& frame, const float originIn[3], const float stepIn[3], int& hitVertex) {
  hitVertex = NO_TRIANGLE;
  const int count = wholeTriangleVertices(frame);
  const Vec origin = at(originIn), step = at(stepIn);
  float best = 0;
  for (int v = 0; v < count; v += 3) {
    const Vec a = at(corner(frame, v)), b = at(corner(frame, v + 1)), c = at(corner(frame, v + 2));
    const Vec ab = b - a, ac = c - a;
    const Vec normal = cross(ab, ac);
    const float facing = dot(normal, step);
    // A zero normal (no area) or a step parallel to the plane (facing 0) has no single crossing,
    // so the triangle is skipped.
    if ((normal.x == 0 && normal.y == 0 && normal.z == 0) || facing == 0) continue;
    // t counts steps along the ray: the plane z = 0, origin z 5 and step (0,0,-1) give t 5; a
    // plane behind the origin gives a negative t.
    const float t = -dot(normal, origin - a) / facing;
    const Vec toPoint = origin + step * t - a;
    // Barycentric coordinates of the point in (ab, ac).
    const float d00 = dot(ab, ab), d01 = dot(ab, ac), d11 = dot(ac, ac);
    const float d20 = dot(toPoint, ab), d21 = dot(toPoint, ac);
    const float denominator = d00 * d11 - d01 * d01;
    if (denominator == 0) continue;
    // s weights ab and q weights ac; the point is inside when both are at least 0 and their sum at
    // most 1.
    const float s = (d11 * d20 - d01 * d21) / denominator;
    const float q = (d00 * d21 - d01 * d20) / denominator;
    if (s < 0 || s > 1 || q < 0 || s + q > 1) continue;
    if (rayDistanceIsBetter(t, best)) {
      best = t;
      hitVertex = v;
    }
  }
  return best;
}

// Each axis adds the squared distance beyond its half size, 0 inside: with half 1 and centre x 3,
// the other axes inside, the sum is 4, a hit from radius 2 up.
bool sphereHitsCentredBox(const float centre[3], float radius, float width, float height, float depth) {
  const float half[3] = {width / 2, height / 2, depth / 2};
  float squared = 0;
  for (int i = 0; i < 3; ++i) {
    const float limit = std::fabs(half[i]);
    const float outside = std::max(std::fabs(centre[i]) - limit, 0.0f);
    squared += outside * outside;
  }
  return squared <= radius * radius;
}

std::vector<Segment> wireSphereSegments(const float centre[3], float radius) {
  constexpr float PHI = 1.61803398875f;
  static const float CORNERS[12][3] = {{-1, PHI, 0}, {1, PHI, 0}, {-1, -PHI, 0}, {1, -PHI, 0},
                                       {0, -1, PHI}, {0, 1, PHI}, {0, -1, -PHI}, {0, 1, -PHI},
                                       {PHI, 0, -1}, {PHI, 0, 1}, {-PHI, 0, -1}, {-PHI, 0, 1}};
  static const int FACES[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  const Vec middle = at(centre);
  // Every direction, corner or edge midpoint alike, is scaled to the radius and moved to the
  // centre.
  auto onSphere = [&](Vec direction) { return middle + direction * (radius / length(direction)); };
  std::vector<Segment> segments;
  // Twenty faces, four small faces each and three segments per small face make the 240 reserved;
  // edges shared by neighbouring small faces are emitted once for each.
  segments.reserve(240);
  auto addLoop = [&](Vec p, Vec q, Vec r) {
    const Vec loop[3] = {p, q, r};
    for (int i = 0; i < 3; ++i) {
      const Vec from = loop[i], to = loop[(i + 1) % 3];
      segments.push_back({{from.x, from.y, from.z}, {to.x, to.y, to.z}});
    }
  };
  for (const auto& face : FACES) {
    const Vec a = at(CORNERS[face[0]]), b = at(CORNERS[face[1]]), c = at(CORNERS[face[2]]);
    const Vec ab = onSphere((a + b) * 0.5f), bc = onSphere((b + c) * 0.5f), ca = onSphere((c + a) * 0.5f);
    const Vec pa = onSphere(a), pb = onSphere(b), pc = onSphere(c);
    addLoop(pa, ab, ca);
    addLoop(ab, pb, bc);
    addLoop(ca, bc, pc);
    addLoop(ab, bc, ca);
  }
  return segments;
}

std::vector<Segment> boxEdgeSegments(const float centre[3], float width, float height, float depth) {
  const float half[3] = {width / 2, height / 2, depth / 2};
  // Bit i of bits picks plus half on axis i when set and minus half when clear.
  auto cornerOf = [&](int bits, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = centre[i] + ((bits >> i) & 1 ? half[i] : -half[i]);
  };
  std::vector<Segment> segments;
  // Every pair of corners that differs in exactly one axis.
  for (int bits = 0; bits < 8; ++bits) {
    for (int axis = 0; axis < 3; ++axis) {
      if (bits & (1 << axis)) continue;
      Segment s;
      cornerOf(bits, s.a);
      cornerOf(bits | (1 << axis), s.b);
      segments.push_back(s);
    }
  }
  return segments;
}

}  // namespace vantrel
