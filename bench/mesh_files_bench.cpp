// Loading a binary ".ddd" mesh of about 1 MB (version 2.0, 10 frames of 7,000 nodes) with
// loadMeshFile, beside a plain reader of the same bytes: fread of the whole file and one loop
// filling the same frames of vertex records, without any of the loader's checks. The ratio is
// the plain time over loadMeshFile's ("MeshLoad/plain" against "MeshLoad/vantrel").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gfx3d/mesh_files.h"

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

constexpr int FRAME_COUNT = 10;
constexpr int NODE_COUNT = 7000;
constexpr int STRIP_LENGTH = 100;  // a separator starts each run of this many nodes

// Appends the raw bytes of value in the machine's own byte order and size; put(out, 2.0) adds the
// 8 bytes of a double, put(out, FRAME_COUNT) the 4 bytes of an int.
template <typename T>
void put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

struct Fixture {
  fs::path folder;
  std::string path;
  size_t bytes = 0;

  Fixture() {
    // A fixed seed, so the folder name and every byte of the file come out the same on each run.
    std::mt19937 random(11);
    folder = fs::temp_directory_path() / ("vantrel-bench-mesh-" + std::to_string(random()));
    fs::create_directories(folder);
    path = (folder / "mesh.ddd").string();
    // Palette entry 0 is the separator, so a node whose colour byte is 0 starts a strip; the other
    // 40 entries are random 24-bit colours.
    std::vector<int32_t> palette = {SEPARATOR_STRIP};
    for (int i = 0; i < 40; ++i) palette.push_back(static_cast<int32_t>(random() & 0xffffff));
    // Header: 4 magic bytes, an 8-byte version, then frame count, palette size and node count as
    // 4-byte ints, so the counts start at byte 12 and the palette at byte 24, where loadPlain
    // expects them.
    std::string out(reinterpret_cast<const char*>(MESH_FILE_MAGIC), 4);
    put(out, 2.0);
    put(out, FRAME_COUNT);
    put(out, static_cast<int32_t>(palette.size()));
    put(out, NODE_COUNT);
    for (int32_t colour : palette) put(out, colour);
    // One uv pair per node, written once and shared by all frames.
    for (int n = 0; n < NODE_COUNT; ++n) {
      put(out, static_cast<float>(random() % 1000) / 1000.0f);
      put(out, static_cast<float>(random() % 1000) / 1000.0f);
    }
    for (int f = 0; f < FRAME_COUNT; ++f) {
      put(out, NODE_COUNT);
      // Each node is 14 bytes: three position floats, a normal-table index below
      // MESH_NORMAL_COUNT, and a palette index (0 on every 100th node, else 1 to 40). Total: 24 +
      // 41*4 + 7000*8 + 10*(4 + 7000*14) = 1,036,228 bytes.
      for (int n = 0; n < NODE_COUNT; ++n) {
        for (int k = 0; k < 3; ++k) put(out, static_cast<float>(random() % 20000) / 100.0f);
        out.push_back(static_cast<char>(random() % MESH_NORMAL_COUNT));
        out.push_back(static_cast<char>(n % STRIP_LENGTH == 0 ? 0 : 1 + random() % (palette.size() - 1)));
      }
    }
    // Kept so both readers can size their buffer and report bytes per second.
    bytes = out.size();
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Fixture& fixture() {
  // Built on the first call, so only the first benchmark to run pays for writing the file; the
  // folder is removed at exit.
  static Fixture instance;
  return instance;
}

void loadWithRuntime(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    MeshObjectX mesh;
    if (!loadMeshFile(mesh, f.path.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(mesh.frames.back().nodes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// The same bytes into the same records, trusting every count and index.
void loadPlain(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    MeshObjectX mesh;
    FILE* file = std::fopen(f.path.c_str(), "rb");
    std::vector<uint8_t> bytes(f.bytes);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (got != bytes.size()) state.SkipWithError("short read");
    // Skips the magic and the version.
    const uint8_t* at = bytes.data() + 12;
    int32_t frameCount, colourCount, uvCount;
    std::memcpy(&frameCount, at, 4);
    std::memcpy(&colourCount, at + 4, 4);
    std::memcpy(&uvCount, at + 8, 4);
    at += 12;
    mesh.palette.resize(static_cast<size_t>(colourCount));
    std::memcpy(mesh.palette.data(), at, 4 * static_cast<size_t>(colourCount));
    at += 4 * colourCount;
    // Points into the buffer at the uv table; 8 bytes per pair are then skipped.
    const float* uv = reinterpret_cast<const float*>(at);
    at += 8 * uvCount;
    mesh.frames.resize(static_cast<size_t>(frameCount));
    for (Frame& frame : mesh.frames) {
      int32_t nodeCount;
      std::memcpy(&nodeCount, at, 4);
      at += 4;
      frame.nodes.resize(static_cast<size_t>(nodeCount));
      for (int n = 0; n < nodeCount; ++n, at += 14) {
        VertexRecord& node = frame.nodes[static_cast<size_t>(n)];
        // Clears the fields the file does not supply.
        std::memset(&node, 0, sizeof node);
        std::memcpy(node.position, at, 12);
        // The normal byte selects three floats from the shared table.
        std::memcpy(node.normal, MESH_NORMAL_TABLE[at[12]], 12);
        // Indexed by node number within the frame, so node n gets the same uv in every frame.
        node.uv[0] = uv[2 * n];
        node.uv[1] = uv[2 * n + 1];
        node.paletteIndex = at[13];
        setVertexColour(node, mesh.palette[at[13]]);
      }
    }
    // Set because every node got its normal from the table above.
    mesh.hasNormals = 1;
    benchmark::DoNotOptimize(mesh.frames.back().nodes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

BENCHMARK(loadWithRuntime)->Name("MeshLoad/vantrel")->Unit(benchmark::kMillisecond);
BENCHMARK(loadPlain)->Name("MeshLoad/plain")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vantrel::bench::runWithRatios(argc, argv); }
