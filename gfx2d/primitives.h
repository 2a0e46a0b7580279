// Points, lines, filled rectangles and polygon batches. Colours are red + green * 256 +
// blue * 65536; the sprite key colour (setTransparentColour) is drawn fully transparent.
#pragma once

#include <cstddef>

namespace vantrel {

// One pixel at (x, y) in the colour, at the current blending strength.
void drawPixel(int x, int y, int colour);
// A line from (x1, y1) to (x2, y2), both end pixels included.
void drawLine(int x1, int y1, int x2, int y2, int colour);
// A filled rectangle from (x, y), w x h pixels; a negative w covers x + w + 1 to x (the same
// for h). In the sprite key colour it writes transparent pixels (alpha 0) regardless of the
// alpha test, for example to punch holes into an off-screen surface.
void drawRect(int x, int y, int w, int h, int colour);

// Polygon batches: startPolygon with a sprite (n < 0: no texture) and a mode (0 triangle fan,
// 1 triangles, 2 triangle strip; other modes draw nothing), then the vertices, then
// endPolygon draws them in one call. The batch stays until the next startPolygon, so
// endPolygon can draw it again.
void startPolygon(int n, int mode);
// A vertex at (x, y) with the texture position (u, v) in image pixels from the top left. The
// colour 0xFFFFFF is plain white; any other colour makes the batch coloured per vertex.
void addPolygonVertex(double x, double y, double u, double v, int colour);
// Ends the current strip: the next vertex starts a new one inside the same triangle strip
// (joined by triangles of no area).
void newStrip();
void endPolygon();
// The vertices in the batch and the room the list has for them.
std::size_t polygonVertexCount();
std::size_t polygonVertexCapacity();

}  // namespace vantrel
