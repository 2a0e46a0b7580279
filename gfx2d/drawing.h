// The 2D drawing state: viewport and screen orientation, blending, the alpha test, smoothing,
// the clear colour, reading a pixel back and the size queries. Coordinates are program pixels
// with the origin at the top left and y growing downwards, on the window or on the off-screen
// surface being drawn to.
#pragma once

namespace vantrel {

// The 2D viewport (x, y, w, h) on the current target; w <= 0 or h <= 0 means the whole
// target. An open 3D shadow pass is closed first.
void setViewport(int x, int y, int w, int h);
void getViewport(int& x, int& y, int& w, int& h);
void getViewport(double& x, double& y, double& w, double& h);
// Turns all 2D output by n quarter turns (n clamped to 0-3) and resets the viewport to the
// whole screen. An open 3D shadow pass is closed first.
void setOrientation(int n);
int getOrientation();
// The window size as the program sees it (width and height swapped under orientation 1 and
// 3), or the picture size of the off-screen surface being drawn to.
void getScreenSize(int& width, int& height);
void getScreenSize(double& width, double& height);
// The desktop size read when the window was created.
void getDesktopSize(int& width, int& height);
void getDesktopSize(double& width, double& height);

// Blending of everything drawn next: a > 0 adds (source alpha, one), a < 0 blends by
// transparency (source alpha, one minus source alpha), 0 is opaque. The strength is |a|, at
// most 1. Every present makes drawing opaque again.
void setAlphaMode(double a);
// Pixels whose alpha is t or less are not drawn (an alpha byte b is drawn when b / 255 > t);
// t >= 1 switches the test off. After every present t is 0.05: alpha 12 is not drawn, 13 is.
void setAlphaTest(double t);
// Textures drawn next are filtered linearly (non-zero) or take the nearest texel (0). Every
// present turns smoothing on.
void setSmoothing(int value);

// c = -1: the frame is no longer cleared after each present. Any other colour
// (red + green * 256 + blue * 65536) becomes the clear colour and clears the target now.
void setClearColour(int colour);
// Releases the background image, then setClearColour.
void clearScreen(int colour);

// The colour (red + green * 256 + blue * 65536) of the pixel the program drew at (x, y) on
// the current target, in every orientation; 0 outside the target.
int getPixel(int x, int y);

}  // namespace vantrel
