// Sprite drawing: plain, stretched, zoomed, rotated and zoomed sprites and the cells of
// animated sprites. Each draw uses the current blending, alpha test and smoothing, and the
// colour white at the current blending strength. Sprite numbers outside 0-65535 draw nothing.
#pragma once

namespace vantrel {

// The sprite's image with its top-left pixel at (x, y), at its own size.
void drawSprite(int n, int x, int y);
// The whole image on the rectangle (x, y)-(x + w, y + h); a negative w or h mirrors it.
void stretchSprite(int n, double x, double y, double w, double h);
// The image scaled by zx and zy about its centre (as drawn by drawSprite at (x, y)); a
// negative zoom mirrors it in place.
void zoomSprite(int n, int x, int y, double zx, double zy);
// The image turned by angle degrees (counter-clockwise on the screen) about its centre (as
// drawn by drawSprite at (x, y)), and scaled by zoom.
void rotoZoomSprite(int n, double x, double y, double angle, double zoom);
void rotateSprite(int n, double x, double y, double angle);

// Animation cells: a sprite with a frame size (loadAnimatedSprite, setFrameSize) is a grid of
// cells read left to right, top to bottom; frame f is cell f. A sprite without a frame size
// draws nothing.
void drawAnim(int n, int frame, int x, int y);
void stretchAnim(int n, int frame, double x, double y, double w, double h);
// The cell turned about its centre (x + frame width / 2, y + frame height / 2) and scaled.
void rotoZoomAnim(int n, int frame, double x, double y, double angle, double zoom);

}  // namespace vantrel
