// The screen orientation's quarter turns: the one definition of how a program pixel and a
// window pixel map onto each other, of how a direction turns, and of where the GL viewport
// of a program rectangle lies in the window. Drawing, reading pixels back and the input all
// use these.
#pragma once

#include <climits>

namespace vantrel {

struct ScreenPoint {
  int x, y;
};

// A window pixel (x, y) of a width x height window as the program sees it under orientation
// (the raw mouse position goes through this).
inline ScreenPoint toProgramPoint(int orientation, int x, int y, int width, int height) {
  switch (orientation) {
    case 1: return {y, width - 1 - x};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {height - 1 - y, x};
    default: return {x, y};
  }
}

// The inverse of toProgramPoint: the window pixel that a program pixel is drawn on.
inline ScreenPoint toWindowPoint(int orientation, int x, int y, int width, int height) {
  switch (orientation) {
    case 1: return {width - 1 - y, x};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {y, height - 1 - x};
    default: return {x, y};
  }
}

// A direction (a, b) turned like the screen: the same turn without the offsets.
template <typename T>
void turnDirection(int orientation, T& a, T& b) {
  T x = a, y = b;
  switch (orientation) {
    case 1: a = -y; b = x; break;
    case 2: a = -x; b = -y; break;
    case 3: a = y; b = -x; break;
    default: break;
  }
}

// The GL viewport (bottom-left origin) of the program rectangle (x, y, w, h) on a window of
// width x height under orientation.
struct GlViewportRect {
  int x, y, width, height;
};
// A corner worked out in 64 bits, held to the int range the GL takes.
inline int viewportCorner(long long value) {
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
inline GlViewportRect orientedViewport(int orientation, int x, int y, int w, int h, int width, int height) {
  const long long X = x, Y = y, W = w, H = h;
  switch (orientation) {
    case 1: return {viewportCorner(width - Y - H), viewportCorner(height - X - W), h, w};
    case 2: return {viewportCorner(width - X - W), y, w, h};
    case 3: return {y, x, h, w};
    default: return {x, viewportCorner(height - Y - H), w, h};
  }
}

}  // namespace vantrel
