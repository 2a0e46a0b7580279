// The engine side of off-screen surfaces: the 32 surface records on EXT framebuffer objects,
// binding and releasing them, the surface as drawing target (with the back-buffer fallback
// when the GL has no framebuffer objects), and reading a sprite's texture back into memory.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"
#include "window/engine.h"

namespace vantrel {

constexpr int SURFACE_COUNT = 32;

struct SurfaceRecord {
  uint32_t framebuffer = 0;  // framebuffer-object name; 0 = none
  uint32_t depthBuffer = 0;  // depth renderbuffer name; 0 = none
  int previousBinding = -1;  // framebuffer bound before this one; -1 = not bound
  int width = 0;             // size the framebuffer was made for (the texture size)
  int height = 0;
  int sprite = -1;           // sprite whose texture is the colour attachment; -1 = none
};

inline bool isSurfaceNumber(int s) { return s >= 0 && s < SURFACE_COUNT; }

// Surface record s (0-31).
SurfaceRecord& surfaceRecord(int s);

// Rebuilds record as a framebuffer of width x height on texture, with a depth renderbuffer
// when depth is set (24 bits, else 32, else 16 when the GL rejects the format). Failures are
// logged and leave the record released.
bool makeFramebuffer(SurfaceRecord& record, int width, int height, uint32_t texture, bool depth);
// Makes record the drawing framebuffer, remembering the one bound before; false (and a log
// line) when it is bound already, false without framebuffer support.
bool bindFramebuffer(SurfaceRecord& record);
// Binds the framebuffer that was bound before record, if record is bound.
void unbindFramebuffer(SurfaceRecord& record);
// Unbinds and deletes record's framebuffer and depth buffer; the record becomes fresh.
void releaseSurface(SurfaceRecord& record);

// True while the current surface is drawn in the back buffer (no framebuffer objects).
bool surfaceFallbackActive();
// Back to the window as target (restoring what the fallback covered); the viewport becomes
// the whole window, also when no surface was the target.
void endSurface(OpenGLVerivure& engine);
// The 2D viewport on the current surface in program coordinates; w <= 0 or h <= 0 means the
// whole surface texture. False (nothing done) while the window is the target.
bool setSurfaceViewport(OpenGLVerivure& engine, int x, int y, int w, int h);

// Engine and frame-loop hooks: the whole-surface viewport, the end of surface drawing before
// a present, and releasing every surface before the engine goes.
void resetSurfaceViewport(OpenGLVerivure& engine);
void endSurfaceDrawing();
void releaseSurfaces(OpenGLVerivure& engine);

// Fills image with sprite n's picture (rows from the top) through a temporary framebuffer on
// its texture. False for an empty sprite and when no framebuffer can be made.
bool readSpritePixels(OpenGLVerivure& engine, int n, ImageBuffer& image);

}  // namespace vantrel
