// An animated mesh of 10,000 triangles drawn by drawObject blending two of its frames, plain
// and under each mode of the special light (bump mapping, cel shading with outlines, stencil
// shadow volumes), beside the same 10,000 triangles drawn straight from a plain GL vertex
// buffer (positions and colours, made once) in the same run. Items are triangles.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gfx3d/mesh_object.h"
#include "gfx3d/object_drawing.h"
#include "gfx3d/object_slot.h"
#include "gfx3d/scene3d.h"
#include "window/engine.h"
#include "window/gl_extensions.h"

using namespace vantrel;

namespace {

constexpr int COLUMNS = 100, ROWS = 50;  // 2 triangles a cell: 10,000 triangles
constexpr int TRIANGLES = COLUMNS * ROWS * 2;
constexpr int FRAMES = 4;
constexpr int SLOT = 1;

OpenGLVerivure* benchEngine = nullptr;

// The grid's height at (x, y) in frame f: a wave that travels with the frames.
float wave(float x, float y, int f) { return std::sin(x * 0.3f + static_cast<float>(f)) * std::cos(y * 0.2f) * 2; }

// Frame f's triangles as corner positions, the grid 50 x 25 units around the origin.
std::vector<float> gridFrame(int f) {
  std::vector<float> corners;
  auto corner = [&](int column, int row) {
    const float x = static_cast<float>(column) * 0.5f - 25, y = static_cast<float>(row) * 0.5f - 12.5f;
    corners.insert(corners.end(), {x, y, wave(x, y, f)});
  };
  for (int row = 0; row < ROWS; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      corner(column, row), corner(column, row + 1), corner(column + 1, row);
      corner(column + 1, row), corner(column, row + 1), corner(column + 1, row + 1);
    }
  }
  return corners;
}

void buildMesh() {
  ObjectSlot& slot = *objectSlot(SLOT);
  emptyObjectSlot(slot);
  slot.meshes.emplace_back();
  MeshObjectX& mesh = slot.meshes.back();
  for (int f = 0; f < FRAMES; ++f) {
    Frame frame;
    frame.nodes.push_back(makeVertex(SEPARATOR_LIST));
    const std::vector<float> corners = gridFrame(f);
    for (std::size_t i = 0; i < corners.size(); i += 3) {
      // Two colours in bands, so the colour array and the cel rows are in use.
      VertexRecord node = makeVertex((i / 18) % 7 == 0 ? 0x3060ff : 0x20c040);
      for (int k = 0; k < 3; ++k) node.position[k] = corners[i + static_cast<std::size_t>(k)];
      node.uv[0] = corners[i] / 8, node.uv[1] = corners[i + 1] / 8;
      frame.nodes.push_back(node);
    }
    mesh.frames.push_back(std::move(frame));
  }
  collectPalette(mesh);
  computeNormals(mesh, true, true, false);
  computeBounds(mesh);
  slot.used = 1;
}

void enterScene() {
  resetRenderState(benchEngine);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  begin3D(1, 500, 60);
  setCamera(0, -20, 40, 0, 0, 0);
  setCullMode(0);
}

const char* const MODE_NAMES[4] = {"blend", "bump", "cel_outline", "shadow_volume"};
const int LIGHT_INDEX[4] = {0, -1, -2, -3};

// The special light of a mode (0: none) on; cel shading also culls, so that outlines are drawn.
void lightOn(int mode) {
  if (mode == 2) setCullMode(1);
  if (mode) setLight(LIGHT_INDEX[mode], 0x404040, 10, 30, 60, 0, 0, 0, 1);
}

void lightOff(int mode) {
  if (mode) setLight(LIGHT_INDEX[mode], 0, 0, 0, 0, 0, 0, 0, 0);
  setCullMode(0);
}

// drawObject blending two frames; the position steps so that it never lands on a frame.
struct BlendedDraws {
  double position = 0.1;
  void draw() {
    drawObject(SLOT, 0, FRAMES - 1, position, 1);
    position += 0.0137;
    if (position > 0.95) position -= 0.9;
  }
};

// The triangles of one pose in a static buffer, each vertex its position and its colour as four
// bytes (the same picture as the mesh's colour array), drawn as they are.
class PlainBuffer {
 public:
  PlainBuffer() {
    const MeshObjectX& mesh = objectSlot(SLOT)->meshes[0];
    std::vector<PlainVertex> data;
    for (const VertexRecord& v : mesh.frames[1].triangles) {
      PlainVertex p{{v.position[0], v.position[1], v.position[2]}, {}};
      for (int c = 0; c < 4; ++c) p.colour[c] = static_cast<uint8_t>(v.colourFloats[c] * 255);
      data.push_back(p);
    }
    const GlExtensions& gl = glExtensions();
    gl.glGenBuffersARB(1, &buffer_);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer_);
    gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(data.size() * sizeof(PlainVertex)),
                       data.data(), GL_STATIC_DRAW_ARB);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  }
  ~PlainBuffer() { glExtensions().glDeleteBuffersARB(1, &buffer_); }
  PlainBuffer(const PlainBuffer&) = delete;
  PlainBuffer& operator=(const PlainBuffer&) = delete;

  void draw() const {
    const GlExtensions& gl = glExtensions();
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(PlainVertex), nullptr);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PlainVertex), reinterpret_cast<const void*>(offsetof(PlainVertex, colour)));
    glDrawArrays(GL_TRIANGLES, 0, TRIANGLES * 3);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  }

 private:
  struct PlainVertex {
    float position[3];
    uint8_t colour[4];
  };
  GLuint buffer_ = 0;
};

void runVantrel(benchmark::State& state, int mode) {
  enterScene();
  lightOn(mode);
  BlendedDraws draws;
  for (auto _ : state) {
    draws.draw();
    glFinish();
  }
  lightOff(mode);
  end3D();
  state.SetItemsProcessed(state.iterations() * TRIANGLES);
}

void runPlain(benchmark::State& state) {
  enterScene();
  const PlainBuffer plain;
  for (auto _ : state) {
    plain.draw();
    glFinish();
  }
  end3D();
  state.SetItemsProcessed(state.iterations() * TRIANGLES);
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The machine is shared, so the benchmarks above drift with its load. Here both sides take
// turns, a few draws each, and the median of the rounds' ratios is reported.
void interleavedRatios() {
  constexpr int ROUNDS = 31, DRAWS = 4;
  std::printf("\ninterleaved (%d rounds of %d draws each side; median triangles per second and ratio):\n", ROUNDS, DRAWS);
  enterScene();
  const PlainBuffer plain;
  for (int mode = 0; mode < 4; ++mode) {
    BlendedDraws draws;
    std::vector<double> ratios, vantrelRates, plainRates;
    for (int round = 0; round < ROUNDS; ++round) {
      lightOn(mode);
      glFinish();
      double start = seconds();
      for (int i = 0; i < DRAWS; ++i) draws.draw();
      glFinish();
      const double vantrelTime = seconds() - start;
      lightOff(mode);
      glFinish();
      start = seconds();
      for (int i = 0; i < DRAWS; ++i) plain.draw();
      glFinish();
      const double plainTime = seconds() - start;
      ratios.push_back(plainTime / vantrelTime);
      vantrelRates.push_back(DRAWS * TRIANGLES / vantrelTime);
      plainRates.push_back(DRAWS * TRIANGLES / plainTime);
    }
    auto median = [](std::vector<double>& values) {
      std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
      return values[values.size() / 2];
    };
    std::printf("  %-16s vantrel %8.0fk/s  plain %8.0fk/s  ratio %.2f\n", MODE_NAMES[mode], median(vantrelRates) / 1000,
                median(plainRates) / 1000, median(ratios));
  }
  end3D();
}

void blendVantrel(benchmark::State& state) { runVantrel(state, 0); }
void bumpVantrel(benchmark::State& state) { runVantrel(state, 1); }
void celVantrel(benchmark::State& state) { runVantrel(state, 2); }
void shadowVantrel(benchmark::State& state) { runVantrel(state, 3); }

// Each side draws for a while before it is timed, so that neither pays for the GL compiling its
// pipeline for the arrays and state it uses.
void drawingTimes(benchmark::internal::Benchmark* timing) {
  timing->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.2);
}

}  // namespace

BENCHMARK(blendVantrel)->Name("blend_10000_triangles/vantrel")->Apply(drawingTimes);
BENCHMARK(runPlain)->Name("blend_10000_triangles/plain")->Apply(drawingTimes);
BENCHMARK(bumpVantrel)->Name("bump_10000_triangles/vantrel")->Apply(drawingTimes);
BENCHMARK(runPlain)->Name("bump_10000_triangles/plain")->Apply(drawingTimes);
BENCHMARK(celVantrel)->Name("cel_outline_10000_triangles/vantrel")->Apply(drawingTimes);
BENCHMARK(runPlain)->Name("cel_outline_10000_triangles/plain")->Apply(drawingTimes);
BENCHMARK(shadowVantrel)->Name("shadow_volume_10000_triangles/vantrel")->Apply(drawingTimes);
BENCHMARK(runPlain)->Name("shadow_volume_10000_triangles/plain")->Apply(drawingTimes);

int main(int argc, char** argv) {
  benchEngine = new OpenGLVerivure();
  setEngine(benchEngine);
  if (!createGlWindow(benchEngine, nullptr, 640, 480, 0, 0, 0)) {
    std::fprintf(stderr, "no GL context: the mesh benchmarks need a window\n");
    return 1;
  }
  if (!glExtensions().glGenBuffersARB) {
    std::fprintf(stderr, "no vertex buffer objects: the plain counterpart needs them\n");
    return 1;
  }
  createScene3D();
  buildMesh();
  const int result = vantrel::bench::runWithRatios(argc, argv);
  interleavedRatios();
  return result;
}
