// The geometry of the collision queries on one frame's triangle list: a sphere, a box and a
// ray against triangles given in the mesh's own coordinates, the rigid inverse that carries
// world positions there, the sphere against a box of the transform level, and the outlines
// the queries draw while debugMode is set.
#pragma once

#include <vector>

#include "gfx3d/scene_math.h"

namespace vantrel {

// A frame's triangles as the queries see them: `vertexCount` records of `strideFloats` floats
// each, the position in the first three, three records per triangle; and the frame's bounds.
struct CollisionFrame {
  const float* vertices = nullptr;
  int vertexCount = 0;
  int strideFloats = 3;
  float centre[3] = {0, 0, 0};
  float radius = 0;
};

// No triangle recorded (also the first-vertex-index form of "none").
constexpr int NO_TRIANGLE = -1;

// The inverse of a composed matrix taken as a rigid motion: the transpose of its 3 x 3 part
// and the translation -R^T t. Scale is not undone.
Matrix4 rigidInverse(const Matrix4& m);
// out = m applied to the point p (w = 1), the fourth row ignored.
void carryPoint(const Matrix4& m, const float p[3], float out[3]);

// A sphere (centre in the mesh's coordinates) against the frame. Hit when it reaches the
// bounds and contains the first triangle vertex (hitVertex stays NO_TRIANGLE), or when it
// touches a triangle: its plane closer than the radius and the centre's projection inside the
// triangle or the centre closer than the radius to one of its edges (hitVertex = the first
// vertex index of the first such triangle).
bool sphereHitsFrame(const CollisionFrame& frame, const float centre[3], float radius, int& hitVertex);

// A box of centre c with half-axis vectors h[0..2] (all in the mesh's coordinates) against the
// frame: separating axes over the box axes, the triangle's normal and the nine cross
// products. hitVertex = the first vertex index of the first overlapping triangle.
bool boxHitsFrame(const CollisionFrame& frame, const float centre[3], const float halfAxes[3][3], int& hitVertex);

// A ray (origin and unit step in the mesh's coordinates) against the frame. The result is the
// smallest positive distance, else the negative one closest to 0, else 0; hitVertex is that
// triangle's first vertex index, or NO_TRIANGLE. A distance of exactly 0 is no hit.
float rayHitsFrame(const CollisionFrame& frame, const float origin[3], const float step[3], int& hitVertex);

// The choice among ray distances: a positive one beats any negative one and a smaller
// positive one a larger; among negative ones the one closest to 0 wins; 0 is none.
bool rayDistanceIsBetter(float candidate, float best);

// The sphere (centre in the level's coordinates) against the box [-w/2, w/2] x [-h/2, h/2] x
// [-d/2, d/2]: hit when the squared distance to the box (0 inside) is at most r squared.
bool sphereHitsCentredBox(const float centre[3], float radius, float width, float height, float depth);

// Line segments (pairs of points) of the debug outlines.
struct Segment {
  float a[3], b[3];
};
// A sphere of the radius around the centre: the icosahedron's 20 faces each split into four
// by edge midpoints pushed out to the sphere, every small face's three edges (240 segments).
std::vector<Segment> wireSphereSegments(const float centre[3], float radius);
// The 12 edges of the axis-aligned box of centre c and full sizes w, h, d.
std::vector<Segment> boxEdgeSegments(const float centre[3], float width, float height, float depth);

}  // namespace vantrel
