// 10,000 billboards a frame through drawSprite3D beside the same camera-facing quads drawn
// with plain immediate-mode GL (one texture bind, one fan per quad, the camera axes read once).
// One fan per quad is the quickest immediate-mode form of these quads here: the same triangles
// as one GL_TRIANGLES list (six vertices a quad) or the quads as one GL_QUADS list cost the
// submitting thread more (Mesa llvmpipe, 10,000 quads: about 2.1 and 1.6 times as long).
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/scene3d.h"
#include "window/gl_state_cache.h"
#include "window/engine.h"

using namespace vantrel;

namespace {

constexpr int BILLBOARDS = 10000;
constexpr int SPRITE = 7;

OpenGLVerivure* benchEngine = nullptr;

struct Position {
  float x, y, z;
};

std::vector<Position> positions() {
  std::vector<Position> list;
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  for (int i = 0; i < BILLBOARDS; ++i) list.push_back({next() * 80 - 40, next() * 40 - 20, -20 - next() * 60});
  return list;
}

void enterScene() {
  resetRenderState(benchEngine);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  begin3D(1, 200, 60);
  setCamera(5, 8, 10, 0, 0, -40);
}

void drawVantrel(const std::vector<Position>& list) {
  for (const Position& p : list) drawSprite3D(SPRITE, p.x, p.y, p.z, 0.05);
}

void billboardsVantrel(benchmark::State& state) {
  const std::vector<Position> list = positions();
  enterScene();
  for (auto _ : state) {
    drawVantrel(list);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * BILLBOARDS);
}

// The plain side's texture, bound and set up once before its frames.
struct PlainQuads {
  float halfWidth = 0, height = 0, u = 0, v = 0;
  PlainQuads() {
    const SpriteRecord& record = benchEngine->spriteTable[SPRITE];
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, record.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    halfWidth = static_cast<float>(record.width >> 2) * 0.05f;
    height = static_cast<float>(record.height >> 1) * 0.05f;
    u = (record.width - 0.5f) / record.textureWidth, v = (record.height - 0.5f) / record.textureHeight;
  }

  void draw(const std::vector<Position>& list) const {
    float view[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    const float rx = view[0] * halfWidth, ry = view[4] * halfWidth, rz = view[8] * halfWidth;
    const float ux = view[1] * height, uy = view[5] * height, uz = view[9] * height;
    glNormal3f(view[2], view[6], view[10]);
    for (const Position& p : list) {
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(0, 0);
      glVertex3f(p.x - rx, p.y - ry, p.z - rz);
      glTexCoord2f(u, 0);
      glVertex3f(p.x + rx, p.y + ry, p.z + rz);
      glTexCoord2f(u, v);
      glVertex3f(p.x + rx + ux, p.y + ry + uy, p.z + rz + uz);
      glTexCoord2f(0, v);
      glVertex3f(p.x - rx + ux, p.y - ry + uy, p.z - rz + uz);
      glEnd();
    }
  }
};

void billboardsPlain(benchmark::State& state) {
  const std::vector<Position> list = positions();
  enterScene();
  const PlainQuads plain;
  for (auto _ : state) {
    plain.draw(list);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * BILLBOARDS);
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The benchmarks above run one side after the other, and the machine's load and the GL's
// warming up drift between them. Here the sides take turns, one frame each, the side that goes
// first changing every round, and the median of the rounds' ratios is reported.
void interleavedRatio() {
  constexpr int ROUNDS = 301;
  const std::vector<Position> list = positions();
  enterScene();
  std::vector<double> ratios;
  for (int round = 0; round < ROUNDS; ++round) {
    double plainTime = 0, vantrelTime = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool plainTurn = (turn == 0) == (round % 2 == 0);
      if (plainTurn) {
        const PlainQuads plain;
        glFinish();
        const double start = seconds();
        plain.draw(list);
        glFinish();
        plainTime = seconds() - start;
        // The plain side set texture state and the normal behind the runtime's back.
        noteTextureChange();
        noteCurrentNormalChange();
      } else {
        glFinish();
        const double start = seconds();
        drawVantrel(list);
        glFinish();
        vantrelTime = seconds() - start;
      }
    }
    ratios.push_back(plainTime / vantrelTime);
  }
  std::nth_element(ratios.begin(), ratios.begin() + ROUNDS / 2, ratios.end());
  std::printf("\ninterleaved (%d rounds of one frame each side): median ratio %.3f\n", ROUNDS, ratios[ROUNDS / 2]);
}

}  // namespace

BENCHMARK(billboardsVantrel)->Name("billboards_10000/vantrel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(billboardsPlain)->Name("billboards_10000/plain")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchEngine = new OpenGLVerivure();
  setEngine(benchEngine);
  if (!createGlWindow(benchEngine, nullptr, 640, 480, 0, 0, 0)) {
    std::fprintf(stderr, "no GL context: the scene benchmarks need a window\n");
    return 1;
  }
  createScene3D();
  ImageBuffer image;
  if (!image.resize(32, 32)) return 1;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 8), p[2] = 128, p[3] = 255;
    }
  }
  if (!setSpriteImage(*benchEngine, SPRITE, image, false)) {
    std::fprintf(stderr, "cannot make the sprite\n");
    return 1;
  }
  const int result = vantrel::bench::runWithRatios(argc, argv);
  interleavedRatio();
  return result;
}
