// Text and image loading beside the same work done directly: printText against one
// immediate-mode quad per character, and against one GL vertex array per text (200 texts of 40
// glyphs a frame, the strongest plain way); and a 1024 x 1024 PNG loaded as a sprite (and
// decoded alone) against libpng's plain decode of the same file.
#include <GL/gl.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/errors.h"
#include "gfx2d/fonts.h"
#include "gfx2d/image_decoders.h"
#include "gfx2d/sprite_commands.h"
#include "gfx2d/text_output.h"
#include "gfx2d/texture_store.h"
#include "platform/files.h"
#include "window/engine.h"

using namespace vantrel;

namespace {

// 16 lines of 64 glyphs, 1024 characters per iteration, drawn 8 pixels apart.
constexpr int LINES = 16;
constexpr int LINE_LENGTH = 64;

OpenGLVerivure* benchEngine = nullptr;
std::string pngPath;

std::vector<StringValue> sampleLines() {
  std::vector<StringValue> lines;
  for (int i = 0; i < LINES; ++i) {
    std::string line;
    // Characters fall in 33 to 122, so every glyph is visible and none is a space.
    for (int c = 0; c < LINE_LENGTH; ++c) line.push_back(static_cast<char>(33 + (i * 7 + c * 13) % 90));
    lines.emplace_back(line.c_str());
  }
  return lines;
}

void textVantrel(benchmark::State& state) {
  std::vector<StringValue> lines = sampleLines();
  selectFont(0);
  for (auto _ : state) {
    for (int i = 0; i < LINES; ++i) printText(lines[i], 0, i * 8, 1);
    // glFinish makes each iteration wait for the GPU, so drawing time is measured and not just
    // command submission.
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * LINES * LINE_LENGTH);
}

void textPlain(benchmark::State& state) {
  std::vector<StringValue> lines = sampleLines();
  bindSprite(*benchEngine, FIRST_FONT_SPRITE, -1, false);
  for (auto _ : state) {
    for (int i = 0; i < LINES; ++i) {
      float x = 0, top = static_cast<float>(i * 8);
      for (uint32_t c = 0; c < lines[i].length; ++c) {
        // Reads the font sprite as 16 columns by 8 rows, with row 0 at v = 1. For 'A' (65): column
        // 1, row 4, so u runs from 0.0625 to 0.125 and v from 0.375 to 0.5.
        int g = static_cast<unsigned char>(lines[i].buffer[c]) % 128;
        float u0 = (g % 16) / 16.0f, u1 = u0 + 1 / 16.0f;
        float v1 = 1.0f - (g / 16) / 8.0f, v0 = v1 - 1 / 8.0f;
        // One glBegin/glEnd pair per character: the immediate-mode way.
        glBegin(GL_QUADS);
        glTexCoord2f(u0, v1); glVertex2f(x, top);
        glTexCoord2f(u1, v1); glVertex2f(x + 8, top);
        glTexCoord2f(u1, v0); glVertex2f(x + 8, top + 8);
        glTexCoord2f(u0, v0); glVertex2f(x, top + 8);
        glEnd();
        x += 8;
      }
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * LINES * LINE_LENGTH);
}

// A frame of 200 texts of 40 glyphs spread over the 640 x 480 window, all of them visible.
constexpr int FRAME_TEXTS = 200;
constexpr int FRAME_TEXT_LENGTH = 40;

std::vector<StringValue> frameTexts() {
  std::vector<StringValue> texts;
  for (int i = 0; i < FRAME_TEXTS; ++i) {
    std::string text;
    for (int c = 0; c < FRAME_TEXT_LENGTH; ++c) text.push_back(static_cast<char>(33 + (i * 11 + c * 7) % 90));
    texts.emplace_back(text.c_str());
  }
  return texts;
}

// 60 texts per column at 8-pixel rows fill the 480-pixel height, with columns 100 pixels apart;
// text 130 lands at x 200, y 80. The last column starts at 300 and its 40 glyphs end at 620,
// inside the 640-pixel width.
float frameTextX(int i) { return static_cast<float>(i / 60 * 100); }
float frameTextY(int i) { return static_cast<float>(i % 60 * 8); }

void textFrameVantrel(benchmark::State& state) {
  std::vector<StringValue> texts = frameTexts();
  selectFont(0);
  for (auto _ : state) {
    for (int i = 0; i < FRAME_TEXTS; ++i) printText(texts[i], frameTextX(i), frameTextY(i), 0);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * FRAME_TEXTS * FRAME_TEXT_LENGTH);
}

// What a plain program does: the font texture bound and the arrays switched on once, then per
// text one array of the same triangle-strip vertices and one draw.
void textFramePlain(benchmark::State& state) {
  std::vector<StringValue> texts = frameTexts();
  bindSprite(*benchEngine, FIRST_FONT_SPRITE, -1, false);
  struct Vertex {
    float x, y, z, u, v;
  };
  std::vector<Vertex> vertices;
  // 4 vertices per glyph, so the vector never grows inside the timed loop.
  vertices.reserve(FRAME_TEXT_LENGTH * 4);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (auto _ : state) {
    for (int i = 0; i < FRAME_TEXTS; ++i) {
      vertices.clear();
      float x = frameTextX(i);
      const float top = frameTextY(i), bottom = top + 8;
      for (uint32_t c = 0; c < texts[i].length; ++c) {
        const int g = static_cast<unsigned char>(texts[i].buffer[c]) % 128;
        const float u0 = (g % 16) / 16.0f, u1 = u0 + 1 / 16.0f;
        // The same v range as textPlain's: (7 - row) / 8 equals 1 - row/8 - 1/8.
        const float vBottom = (7 - g / 16) / 8.0f, vTop = vBottom + 1 / 8.0f;
        vertices.push_back({x, bottom, 0, u0, vBottom});
        vertices.push_back({x, top, 0, u0, vTop});
        // One strip carries the whole text: each glyph ends on the edge where the next begins, so
        // the triangles joining neighbours have zero area.
        vertices.push_back({x + 8, bottom, 0, u1, vBottom});
        vertices.push_back({x + 8, top, 0, u1, vTop});
        x += 8;
      }
      glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].u);
      // Client arrays are read when glDrawArrays is called, so the vector can be cleared and
      // refilled for the next text straight away.
      glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size()));
    }
    glFinish();
  }
  // Switched off again so the client-array state does not leak into benchmarks that run later.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  state.SetItemsProcessed(state.iterations() * FRAME_TEXTS * FRAME_TEXT_LENGTH);
}

void pngSpriteVantrel(benchmark::State& state) {
  for (auto _ : state) {
    // Loads into sprite 1 on every pass; the runtime reports failure through errorState rather
    // than a return value.
    loadSprite(pngPath.c_str(), 1);
    glFinish();
    if (errorState().errorCode) state.SkipWithError("loadSprite failed");
  }
}

void pngDecodeVantrel(benchmark::State& state) {
  ImageBuffer image;
  for (auto _ : state) {
    // Decodes without uploading, which separates decoding cost from the GL upload measured by
    // pngSpriteVantrel.
    if (!decodePng(pngPath.c_str(), NO_COLOUR_KEY, image)) state.SkipWithError("decode failed");
  }
}

// Serves as the plain side of both the sprite and the decode comparisons.
void pngPlain(benchmark::State& state) {
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, pngPath.c_str())) state.SkipWithError("libpng failed");
    image.format = PNG_FORMAT_RGBA;
    // After the first pass the size is unchanged, so the buffer is reused and only the decode is
    // timed.
    pixels.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// A 1024 x 1024 RGBA picture with gradients and some noise, so it compresses like a photo-ish
// sprite sheet rather than a flat colour.
bool writeSamplePng(const std::string& path) {
  const int size = 1024;
  std::vector<uint8_t> pixels(size * size * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      seed = seed * 1103515245u + 12345u;
      uint8_t* p = &pixels[(y * size + x) * 4];
      // Red and green climb with x and y, blue adds 0 to 7 of noise, and alpha alternates 255 and
      // 128 in 64-pixel squares. At x 100, y 30: red 25, green 7, blue 16 plus noise, alpha 255.
      p[0] = static_cast<uint8_t>(x / 4);
      p[1] = static_cast<uint8_t>(y / 4);
      p[2] = static_cast<uint8_t>((x + y) / 8 + ((seed >> 16) & 7));
      p[3] = static_cast<uint8_t>((x / 64 + y / 64) % 2 ? 255 : 128);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

// Real time, because glFinish waits on the GPU, which does not count as this thread's CPU time.
BENCHMARK(textVantrel)->Name("text_64x16_chars/vantrel")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(textPlain)->Name("text_64x16_chars/plain")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(textFrameVantrel)->Name("text_200x40_frame/vantrel")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(textFramePlain)->Name("text_200x40_frame/plain")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(pngSpriteVantrel)->Name("png_1024_sprite/vantrel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pngPlain)->Name("png_1024_sprite/plain")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pngDecodeVantrel)->Name("png_1024_decode/vantrel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(pngPlain)->Name("png_1024_decode/plain")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchEngine = new OpenGLVerivure();
  setEngine(benchEngine);
  if (!createGlWindow(benchEngine, nullptr, 640, 480, 0, 0, 0)) {
    std::fprintf(stderr, "no GL context: the gfx2d benchmarks need a window\n");
    return 1;
  }
  resetRenderState(benchEngine);
  // The built-in font must exist before the text benchmarks bind FIRST_FONT_SPRITE or call
  // printText.
  buildBuiltinFont(*benchEngine, 0);
  // The clock count makes the file name distinct between runs, and the file is deleted once the
  // runs finish.
  pngPath = platform::temporaryFolder() + "gfx2d_bench_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".png";
  if (!writeSamplePng(pngPath)) {
    std::fprintf(stderr, "cannot write %s\n", pngPath.c_str());
    return 1;
  }
  int result = vantrel::bench::runWithRatios(argc, argv);
  platform::deleteFile(pngPath.c_str());
  return result;
}
