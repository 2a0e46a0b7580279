// The screen orientation's quarter turns as the input reads them: window pixels to program
// pixels (toProgramPoint), back (toWindowPoint), and stick directions (turnDirection).
#pragma once

namespace vantrel::input {

struct Point {
  int x, y;
};

// A window pixel (x, y) of a width x height window as the program sees it under orientation.
inline Point toProgramPoint(int orientation, int x, int y, int width, int height) {
  switch (orientation) {
    case 1: return {y, width - 1 - x};
    case 2: return {width - 1 - x, height - 1 - y};
    case 3: return {height - 1 - y, x};
    default: return {x, y};
  }
}

// The inverse of toProgramPoint.
inline Point toWindowPoint(int orientation, int x, int y, int width, int height) {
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

}  // namespace vantrel::input
