// Sprites per frame: N sprites of one 32 x 32 texture at seeded positions on a 640 x 480
// window, drawn for 3 seconds by drawSprite (32 x 32) or stretchSprite (2 x 2), beside the same
// sprites drawn by SDL_Renderer on its OpenGL driver in the same run. Reports the main thread's
// CPU time per sprite and the ratio, and checks that the runtime's pixels are those of one
// immediate-mode quad per call.
#include <GL/gl.h>
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx2d/drawing.h"
#include "gfx2d/sprite_commands.h"
#include "gfx2d/sprite_drawing.h"
#include "gfx2d/texture_store.h"
#include "platform/clock.h"
#include "platform/gl_context.h"
#include "window/engine.h"

using namespace vantrel;

namespace {

// The window size bounds the seeded positions and sets the read-back buffer size: 640 × 480 × 4 =
// 1,228,800 bytes per frame.
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int TEXTURE_SIDE = 32;
// The sprite slot that spriteFromArray fills in main; every draw call uses it, and the reference
// draw reads its texture and coordinates from spriteTable.
constexpr int SPRITE = 1;
// Each measurement keeps drawing whole frames until 3000 ms of wall time have passed, so a faster
// renderer simply runs more frames.
constexpr double RUN_MS = 3000;

// Counts the CPU time of the calling thread only, in nanoseconds, so work that the GL driver or
// SDL does on other threads is not included.
int64_t threadCpuNs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

struct Position {
  int x, y;
};

// Each sprite takes two linear congruential steps, using the bits above the lowest eight. x falls
// in 0..637 and y in 0..477, so a 2 × 2 sprite always lies inside the window, while a 32 × 32 one
// may run past the right or bottom edge. The fixed seed gives every row the same list for both
// renderers.
std::vector<Position> seededPositions(int count) {
  std::vector<Position> list;
  uint32_t seed = 20261213;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int x = static_cast<int>((seed >> 8) % (WIDTH - 2));
    seed = seed * 1664525u + 1013904223u;
    const int y = static_cast<int>((seed >> 8) % (HEIGHT - 2));
    list.push_back({x, y});
  }
  return list;
}

// No channel spills into the next byte: the largest values are 31 × 8 = 248 and 62 × 4 = 248. For
// example, x = 1 and y = 2 give red 8, green 16 and blue 12, which packs to 0xff0c1008.
std::vector<uint32_t> texturePixels() {
  std::vector<uint32_t> pixels(TEXTURE_SIDE * TEXTURE_SIDE);
  for (int y = 0; y < TEXTURE_SIDE; ++y) {
    for (int x = 0; x < TEXTURE_SIDE; ++x) {
      // Red lowest, alpha highest; opaque.
      pixels[y * TEXTURE_SIDE + x] = 0xff000000u | static_cast<uint32_t>((x * 8) | ((y * 8) << 8) | (((x + y) * 4) << 16));
    }
  }
  return pixels;
}

struct Figures {
  double cpuNsPerSprite;
  double framesPerSecond;
};

// CPU time per sprite is the thread's CPU time divided by frames × count: 2.4e9 ns over 120 frames
// of 10,000 sprites gives 2000 ns. frames is at least 1 because the first loop test always passes.
template <typename DrawFrame>
Figures measure(DrawFrame drawFrame, int count) {
  const double start = platform::monotonicMs();
  const int64_t cpuStart = threadCpuNs();
  int frames = 0;
  while (platform::monotonicMs() - start < RUN_MS) {
    drawFrame();
    ++frames;
  }
  const int64_t cpu = threadCpuNs() - cpuStart;
  const double wall = platform::monotonicMs() - start;
  return {static_cast<double>(cpu) / (static_cast<double>(frames) * count), frames * 1000.0 / wall};
}

// main sets this once before any helper runs, and every helper below dereferences it.
OpenGLVerivure* engine_ = nullptr;

// At the texture's native size drawSprite is used; any other size goes through stretchSprite at
// size × size.
void drawVantrel(const std::vector<Position>& list, int size) {
  if (size == TEXTURE_SIDE) {
    for (const Position& p : list) drawSprite(SPRITE, p.x, p.y);
  } else {
    for (const Position& p : list) stretchSprite(SPRITE, p.x, p.y, size, size);
  }
}

// One immediate-mode primitive per sprite, the texture bound once: what the runtime's pixels
// must equal.
void drawOneQuadPerCall(const std::vector<Position>& list, int size) {
  const SpriteRecord& r = engine_->spriteTable[SPRITE];
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, r.texture);
  // The wrap mode follows the path being compared: repeat for the native-size draw and clamp to
  // edge for the stretched one. Filtering is linear in both cases.
  const GLint wrap = size == TEXTURE_SIDE ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // drawSprite is one quad, stretchSprite one four-vertex fan.
  const GLenum primitive = size == TEXTURE_SIDE ? GL_QUADS : GL_TRIANGLE_FAN;
  for (const Position& p : list) {
    const float left = static_cast<float>(p.x), top = static_cast<float>(p.y);
    const float right = left + static_cast<float>(size), bottom = top + static_cast<float>(size);
    // Texture v is vMax at the top edge and 0 at the bottom. The quad runs right-top, left-top,
    // left-bottom, right-bottom, and the fan runs left-top, right-top, right-bottom, left-bottom;
    // the ternaries below pick the two bottom corners for each primitive.
    glBegin(primitive);
    if (primitive == GL_QUADS) {
      glTexCoord2f(r.uMax, r.vMax);
      glVertex2f(right, top);
      glTexCoord2f(0, r.vMax);
      glVertex2f(left, top);
    } else {
      glTexCoord2f(0, r.vMax);
      glVertex2f(left, top);
      glTexCoord2f(r.uMax, r.vMax);
      glVertex2f(right, top);
    }
    glTexCoord2f(primitive == GL_QUADS ? 0 : r.uMax, 0);
    glVertex2f(primitive == GL_QUADS ? left : right, bottom);
    glTexCoord2f(primitive == GL_QUADS ? r.uMax : 0, 0);
    glVertex2f(primitive == GL_QUADS ? right : left, bottom);
    glEnd();
  }
  bindSprite(*engine_, -1, -1, false);
}

std::vector<uint8_t> readFrame() {
  std::vector<uint8_t> pixels(WIDTH * HEIGHT * 4);
  // glFinish waits for all queued drawing before the read. Pack alignment 1 keeps the rows tight,
  // so the vector holds exactly WIDTH × HEIGHT RGBA pixels.
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Both passes start from a reset render state and a cleared colour buffer, so only the drawing
// calls differ. The result is a byte-for-byte comparison of the two frames.
bool samePixelsAsOneQuadPerCall(const std::vector<Position>& list, int size) {
  resetRenderState(engine_);
  glClear(GL_COLOR_BUFFER_BIT);
  drawVantrel(list, size);
  const std::vector<uint8_t> runtime = readFrame();
  resetRenderState(engine_);
  glClear(GL_COLOR_BUFFER_BIT);
  drawOneQuadPerCall(list, size);
  return runtime == readFrame();
}

}  // namespace

int main() {
  engine_ = new OpenGLVerivure();
  setEngine(engine_);
  // The runtime's window and context must exist before the sprite can be created; without them the
  // benchmark exits with 1.
  if (!createGlWindow(engine_, nullptr, WIDTH, HEIGHT, 0, 0, 0)) {
    std::fprintf(stderr, "no GL context: the sprite benchmark needs a window\n");
    return 1;
  }
  const std::vector<uint32_t> pixels = texturePixels();
  IntArray array;
  // dimension gives the int array 1024 elements, and the memcpy copies 1024 × 4 bytes of packed
  // pixels into them.
  dimension(array, TEXTURE_SIDE * TEXTURE_SIDE);
  std::memcpy(array.elements, pixels.data(), pixels.size() * 4);
  if (spriteFromArray(array, SPRITE, TEXTURE_SIDE, TEXTURE_SIDE) != 1) return 1;

  // These hints make SDL_Renderer use its OpenGL driver with batching, so both sides are measured
  // on the same API.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_Window* sdlWindow = SDL_CreateWindow("SDL_Renderer", 0, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = sdlWindow ? SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "no SDL_Renderer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // ABGR8888, with red in the low byte, matches the packed words built by texturePixels, and
  // blending off suits the opaque texture.
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, TEXTURE_SIDE, TEXTURE_SIDE);
  SDL_UpdateTexture(texture, nullptr, pixels.data(), TEXTURE_SIDE * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  // Creating the SDL renderer can leave its own context current, so the runtime's context is made
  // current again before any further runtime GL call.
  platform::makeGlContextCurrent(engine_->window, engine_->glContext);

  std::printf("GL renderer: %s; SDL_Renderer driver: %s\n", glRendererName(), info.name);
  std::printf("%-8s %-6s %14s %10s %14s %10s %8s %s\n", "sprites", "size", "vantrel ns", "fps", "SDL ns", "fps",
              "ratio", "pixels as one quad per call");
  // This produces four rows: native 32 × 32 and stretched 2 × 2, each with 1000 and with 10,000
  // sprites. Both renderers draw the same list.
  for (int size : {TEXTURE_SIDE, 2}) {
    for (int count : {1000, 10000}) {
      const std::vector<Position> list = seededPositions(count);
      // The previous row's SDL run left the renderer's context current.
      platform::makeGlContextCurrent(engine_->window, engine_->glContext);
      const bool same = samePixelsAsOneQuadPerCall(list, size);
      const Figures runtime = measure(
          [&] {
            resetRenderState(engine_);
            glClear(GL_COLOR_BUFFER_BIT);
            drawVantrel(list, size);
            platform::swapGlWindow(engine_->window);
          },
          count);
      SDL_RenderClear(renderer);  // makes the renderer's own context current
      const Figures sdl = measure(
          [&] {
            SDL_RenderClear(renderer);
            for (const Position& p : list) {
              const SDL_Rect target{p.x, p.y, size, size};
              SDL_RenderCopy(renderer, texture, nullptr, &target);
            }
            SDL_RenderPresent(renderer);
          },
          count);
      // ratio is SDL's CPU time per sprite over the runtime's: 60 over 40 prints 1.50.
      std::printf("%-8d %-6s %14.1f %10.1f %14.1f %10.1f %8.2f %s\n", count, size == 2 ? "2x2" : "32x32",
                  runtime.cpuNsPerSprite, runtime.framesPerSecond, sdl.cpuNsPerSprite, sdl.framesPerSecond,
                  sdl.cpuNsPerSprite / runtime.cpuNsPerSprite, same ? "identical" : "DIFFERENT");
    }
  }
  std::printf("ratio = SDL_Renderer CPU per sprite / vantrel CPU per sprite (>= 1: vantrel as cheap or cheaper)\n");
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(sdlWindow);
  // The runtime's context is made current again before the engine that owns it is deleted.
  platform::makeGlContextCurrent(engine_->window, engine_->glContext);
  setEngine(nullptr);
  delete engine_;
  return 0;
}
