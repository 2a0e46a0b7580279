// Screen capture beside the same copy done directly on the GL: grabSprite of a 256 x 256
// rectangle unturned (a GPU copy) against glCopyTexSubImage2D into a texture of the same size,
// and under a quarter turn (read back, turned, uploaded) against glReadPixels, a plain turn on
// the CPU and glTexSubImage2D.
#include <GL/gl.h>

#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gfx2d/screen_capture.h"
#include "gfx2d/texture_store.h"
#include "window/engine.h"

using namespace vantrel;

namespace {

constexpr int SIDE = 256;
OpenGLVerivure* benchEngine = nullptr;

void useOrientation(int orientation) {
  benchEngine->orientation = orientation;
  setWindowViewport(benchEngine, 0, 0, 0, 0);
}

void grabVantrel(benchmark::State& state) {
  useOrientation(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    grabSprite(1, 0, 0, SIDE, SIDE);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
  useOrientation(0);
}

void grabPlain(benchmark::State& state) {
  const bool turned = state.range(0) != 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SIDE, SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::vector<uint8_t> read(SIDE * SIDE * 4), turnedPixels(SIDE * SIDE * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!turned) {
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, benchEngine->screenHeight - SIDE, SIDE, SIDE);
    } else {
      glReadPixels(0, benchEngine->screenHeight - SIDE, SIDE, SIDE, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
      for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
          const uint8_t* from = &read[(y * SIDE + x) * 4];
          uint8_t* to = &turnedPixels[(x * SIDE + (SIDE - 1 - y)) * 4];
          to[0] = from[0];
          to[1] = from[1];
          to[2] = from[2];
          to[3] = from[3];
        }
      }
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIDE, SIDE, GL_RGBA, GL_UNSIGNED_BYTE, turnedPixels.data());
    }
    glFinish();
  }
  glDeleteTextures(1, &texture);
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
}

}  // namespace

int main(int argc, char** argv) {
  benchEngine = new OpenGLVerivure();
  setEngine(benchEngine);
  if (!createGlWindow(benchEngine, nullptr, 640, 480, 0, 0, 0)) {
    std::fprintf(stderr, "no GL context: the capture benchmarks need a window\n");
    return 1;
  }
  resetRenderState(benchEngine);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Argument 0: unturned; 1: a quarter turn.
  benchmark::RegisterBenchmark("grab/vantrel", grabVantrel)->Arg(0)->Arg(1);
  benchmark::RegisterBenchmark("grab/plain", grabPlain)->Arg(0)->Arg(1);
  const int result = bench::runWithRatios(argc, argv);
  deleteSprite(*benchEngine, 1);
  setEngine(nullptr);
  delete benchEngine;
  return result;
}
