// Matrix and vector arithmetic of the 3D scene: 4 x 4 float matrices in column-major (GL)
// order, the projection builders with the scene's polynomial tangent, the look-at view, the
// rotation glRotatef builds, inversion, and the frustum planes with their sphere test.
#pragma once

namespace vantrel {

struct Matrix4 {
  float m[16];
};

Matrix4 identityMatrix();
// a * b: a vector is transformed by b first, then by a.
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
// The tangent of h (radians) by the scene's odd polynomial. It matches tan closely up to about
// 45 degrees and falls increasingly short above; pictures are tuned to what it gives.
float polynomialTangent(float h);
// glFrustum and glOrtho as matrices.
Matrix4 frustumMatrix(float left, float right, float bottom, float top, float nearPlane, float farPlane);
Matrix4 orthographicMatrix(float left, float right, float bottom, float top, float nearPlane,
                           float farPlane);
// The turn of the picture for a screen orientation (1-3); identity for any other value.
Matrix4 orientationTurn(int orientation);
// The view matrix looking from eye to target with the given up vector. When the viewing
// direction is parallel to the up vector, the up vector becomes -z (or +y when the camera
// looks along z), so a camera looking straight down still sees a picture. Eye equal to target
// has no direction: false, and view is left alone.
bool lookAtMatrix(const float eye[3], const float target[3], const float up[3], Matrix4& view);
// The matrix glRotatef(angle, x, y, z) builds; an axis shorter than 0.0001 gives identity.
Matrix4 rotationMatrix(float angleDegrees, float x, float y, float z);
Matrix4 translationMatrix(float x, float y, float z);
Matrix4 scaleMatrix(float x, float y, float z);
// false (and inverse untouched) when the matrix is singular.
bool invertMatrix(const Matrix4& a, Matrix4& inverse);
// out = a * (x, y, z, w)
void transformPoint(const Matrix4& a, const float in[4], float out[4]);

// The six planes (a, b, c, d) of the clip volume of clip = projection * view, in the order
// right, left, bottom, top, far, near (w - x, w + x, w + y, w - y, w - z, w + z), each scaled so that (a, b, c) has unit length.
void frustumPlanes(const Matrix4& clip, float planes[6][4]);
// True when the sphere lies wholly outside one of the planes; touching counts as inside.
bool sphereOutsideFrustum(const float planes[6][4], const float centre[3], float radius);

}  // namespace vantrel
