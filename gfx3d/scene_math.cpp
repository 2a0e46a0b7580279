// The scene's matrix arithmetic; see scene_math.h.
#include "gfx3d/scene_math.h"

#include <cmath>

namespace vantrel {

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Zero-length vectors stay as they are.
void normalise(float v[3]) {
  float length = length3(v);
  if (length == 0) return;
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

Matrix4 identityMatrix() { return Matrix4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// Element (row, column) sits at m[column * 4 + row], and each result element sums a's row times
// b's column. So multiply(translationMatrix(...), scaleMatrix(...)) scales a point first and then
// moves it.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 c;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[column * 4 + k];
      c.m[column * 4 + row] = sum;
    }
  }
  return c;
}

// m is h squared, so the result is odd, with polynomialTangent(-h) = -polynomialTangent(h). It has
// no division, so it stays finite at 90 degrees, where tan does not.
float polynomialTangent(float h) {
  float m = h * h;
  return h * (1 + m * (0.3333314f +
                       m * (0.1333924f + m * (0.05337406f + m * (0.02456509f + m * (0.002900525f + m * 0.009516809f))))));
}

// Needs r ≠ l, t ≠ b and f ≠ n, or entries become infinite or NaN. With l = -1, r = 1, b = -1, t =
// 1, n = 1 and f = 1000, m[10] = -1001/999 and m[14] = -2000/999, so eye z -1 maps to clip z -1
// with w 1, the near plane.
Matrix4 frustumMatrix(float l, float r, float b, float t, float n, float f) {
  Matrix4 a{};
  a.m[0] = 2 * n / (r - l);
  a.m[5] = 2 * n / (t - b);
  a.m[8] = (r + l) / (r - l);
  a.m[9] = (t + b) / (t - b);
  a.m[10] = -(f + n) / (f - n);
  a.m[11] = -1;
  a.m[14] = -2 * f * n / (f - n);
  return a;
}

// This has the same needs as frustumMatrix; the bottom row stays (0, 0, 0, 1), so w stays 1 and
// depth is linear in eye z.
Matrix4 orthographicMatrix(float l, float r, float b, float t, float n, float f) {
  Matrix4 a{};
  a.m[0] = 2 / (r - l);
  a.m[5] = 2 / (t - b);
  a.m[10] = -2 / (f - n);
  a.m[12] = -(r + l) / (r - l);
  a.m[13] = -(t + b) / (t - b);
  a.m[14] = -(f + n) / (f - n);
  a.m[15] = 1;
  return a;
}

// Each column is the image of an axis. Case 1 sends (x, y) to (y, -x), a quarter turn clockwise
// with y up. Case 2 sends it to (-x, -y), a half turn, and case 3 to (-y, x), a quarter turn the
// other way.
Matrix4 orientationTurn(int orientation) {
  switch (orientation) {
    case 1: return Matrix4{{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    case 2: return Matrix4{{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    case 3: return Matrix4{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    default: return identityMatrix();
  }
}

bool lookAtMatrix(const float eye[3], const float target[3], const float up[3], Matrix4& view) {
  // forward points from target to eye, so the camera looks down its own -z.
  float forward[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  if (length3(forward) == 0) return false;
  normalise(forward);
  float side[3];
  cross(up, forward, side);
  // For eye (0, 10, 0), target at the origin and up (0, 1, 0), forward (0, 1, 0) is parallel to
  // up, so side is zero. forward z is 0, below 0.9, so -z stands in: side becomes (1, 0, 0) and
  // upward (0, 0, -1).
  if (length3(side) == 0) {
    // Looking along the up vector: the picture's top becomes -z, or +y along the z axis.
    static const float MINUS_Z[3] = {0, 0, -1};
    static const float PLUS_Y[3] = {0, 1, 0};
    cross(std::fabs(forward[2]) < 0.9f ? MINUS_Z : PLUS_Y, forward, side);
  }
  normalise(side);
  float upward[3];
  cross(forward, side, upward);
  normalise(upward);
  Matrix4 v = identityMatrix();
  // side, upward and forward become the first three rows, the transpose of the camera's rotation.
  for (int i = 0; i < 3; ++i) {
    v.m[i * 4 + 0] = side[i];
    v.m[i * 4 + 1] = upward[i];
    v.m[i * 4 + 2] = forward[i];
  }
  // The translation is the negated eye in the rotated axes, so the eye maps to the origin.
  v.m[12] = -dot3(side, eye);
  v.m[13] = -dot3(upward, eye);
  v.m[14] = -dot3(forward, eye);
  view = v;
  return true;
}

Matrix4 rotationMatrix(float angleDegrees, float x, float y, float z) {
  Matrix4 r = identityMatrix();
  float radians = angleDegrees * DEGREES_TO_RADIANS;
  float s = std::sin(radians);
  float c = std::cos(radians);
  // Rotations about a pure axis are built directly, so that quarter turns stay exact.
  if (y == 0 && z == 0 && x != 0) {
    // A negative axis component turns the other way through s, and the axis length is ignored, so
    // (0, 0, 5) rotates like (0, 0, 1).
    if (x < 0) s = -s;
    r.m[5] = c, r.m[6] = s, r.m[9] = -s, r.m[10] = c;
    return r;
  }
  if (x == 0 && z == 0 && y != 0) {
    if (y < 0) s = -s;
    r.m[0] = c, r.m[2] = -s, r.m[8] = s, r.m[10] = c;
    return r;
  }
  if (x == 0 && y == 0 && z != 0) {
    if (z < 0) s = -s;
    r.m[0] = c, r.m[1] = s, r.m[4] = -s, r.m[5] = c;
    return r;
  }
  float length = std::sqrt(x * x + y * y + z * z);
  // The negated test also sends a NaN length to identity.
  if (!(length >= 0.0001f)) return r;
  x /= length, y /= length, z /= length;
  float t = 1 - c;
  r.m[0] = x * x * t + c, r.m[1] = y * x * t + z * s, r.m[2] = x * z * t - y * s;
  r.m[4] = x * y * t - z * s, r.m[5] = y * y * t + c, r.m[6] = y * z * t + x * s;
  r.m[8] = x * z * t + y * s, r.m[9] = y * z * t - x * s, r.m[10] = z * z * t + c;
  return r;
}

Matrix4 translationMatrix(float x, float y, float z) {
  Matrix4 t = identityMatrix();
  t.m[12] = x, t.m[13] = y, t.m[14] = z;
  return t;
}

Matrix4 scaleMatrix(float x, float y, float z) {
  Matrix4 s = identityMatrix();
  s.m[0] = x, s.m[5] = y, s.m[10] = z;
  return s;
}

bool invertMatrix(const Matrix4& matrix, Matrix4& inverse) {
  // Cofactor expansion in double precision, so that a projection round trip stays exact to
  // the float result.
  double a[16], inv[16];
  for (int i = 0; i < 16; ++i) a[i] = matrix.m[i];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // The determinant expands over a[0] to a[3] with their cofactors, which are already computed.
  double determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A zero or overflowed determinant returns false before inverse is written.
  if (determinant == 0 || !std::isfinite(determinant)) return false;
  for (int i = 0; i < 16; ++i) inverse.m[i] = static_cast<float>(inv[i] / determinant);
  return true;
}

void transformPoint(const Matrix4& a, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row) {
    // Row r of a is a.m[r], a.m[4 + r], a.m[8 + r], a.m[12 + r] in column-major order.
    out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
  }
}

void frustumPlanes(const Matrix4& clip, float planes[6][4]) {
  // row(r, column) reads element (r, column) of clip. A point is inside plane p when w plus SIGN
  // times its SOURCE_ROW coordinate is at least 0; plane 0, for example, is w - x ≥ 0.
  auto row = [&](int r, int column) { return clip.m[column * 4 + r]; };
  static const int SOURCE_ROW[6] = {0, 0, 1, 1, 2, 2};
  static const float SIGN[6] = {-1, 1, 1, -1, -1, 1};
  for (int p = 0; p < 6; ++p) {
    for (int column = 0; column < 4; ++column) {
      planes[p][column] = row(3, column) + SIGN[p] * row(SOURCE_ROW[p], column);
    }
    // Dividing by the normal's length makes dot3 plus d a true distance, which
    // sphereOutsideFrustum compares with the radius; a zero normal is left unscaled.
    float length = length3(planes[p]);
    if (length == 0) continue;
    for (float& value : planes[p]) value /= length;
  }
}

bool sphereOutsideFrustum(const float planes[6][4], const float centre[3], float radius) {
  for (int p = 0; p < 6; ++p) {
    // A signed distance of -3 with radius 2 is outside, while -2 only touches and is kept. A
    // sphere near a corner that lies past no single plane counts as inside.
    if (dot3(planes[p], centre) + planes[p][3] < -radius) return true;
  }
  return false;
}

}  // namespace vantrel
