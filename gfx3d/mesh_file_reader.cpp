// Reading ".ddd" meshes: the binary layout (quantised below version 2.0) and the text layout
// "DDDA" whose faces become fans. Both parse a byte block held whole in memory, so every count
// is weighed against the bytes that remain before anything is allocated.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/errors.h"
#include "files/data_stream.h"
#include "gfx3d/mesh_files.h"

namespace vantrel {

namespace {

// Every mesh holds at most this many node records over all its frames (about 1.5 GB).
constexpr uint64_t MESH_NODE_LIMIT = uint64_t{1} << 24;

enum class LoadResult { Loaded, ReadError, MemoryError };

// The file's numbers are little-endian, as is every machine the runtime is built for.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

struct ByteCursor {
  const uint8_t* at;
  size_t left;

  bool take(void* destination, size_t n) {
    if (n > left) return false;
    if (n == 0) return true;  // an empty table has no storage to copy into
    std::memcpy(destination, at, n);
    at += n;
    left -= n;
    return true;
  }
  template <typename T>
  bool read(T& value) {
    return take(&value, sizeof value);
  }
  // True when count records of recordSize bytes (plus fixed bytes) can still be in the block.
  bool holds(uint64_t count, uint64_t recordSize, uint64_t fixed = 0) const {
    return count <= (uint64_t{1} << 40) && count * recordSize + fixed <= left;
  }
};

void setNodeNormal(VertexRecord& node, uint8_t index) { std::memcpy(node.normal, MESH_NORMAL_TABLE[index], sizeof node.normal); }

LoadResult readBinary(MeshObjectX& mesh, ByteCursor in) {
  in.at += 4;
  in.left -= 4;
  double version = 0;
  if (!in.read(version)) return LoadResult::ReadError;
  // NaN fails both comparisons, so only a finite number in range passes.
  if (!(version >= MESH_OLDEST_VERSION && version <= MESH_NEWEST_VERSION)) {
    char message[128];
    std::snprintf(message, sizeof message, "Wrong .ddd version: %.2f. Can use 1.02-%.2f\n", version, MESH_NEWEST_VERSION);
    appendToLog(message);
    return LoadResult::ReadError;
  }
  const bool quantised = version < MESH_NEWEST_VERSION;
  int32_t frameCount = 0, colourCount = 0, uvCount = 0;
  if (!in.read(frameCount) || !in.read(colourCount) || !in.read(uvCount)) return LoadResult::ReadError;
  // A file without frames loads as a mesh without frames (a slot refuses it without a message).
  if (frameCount < 0 || colourCount < 0 || uvCount < 0) return LoadResult::ReadError;
  const uint64_t frameHeader = quantised ? 28 : 4;
  if (!in.holds(static_cast<uint64_t>(colourCount), 4) || !in.holds(static_cast<uint64_t>(uvCount), 8, 4ull * static_cast<uint64_t>(colourCount)) ||
      !in.holds(static_cast<uint64_t>(frameCount), frameHeader, 4ull * static_cast<uint64_t>(colourCount) + 8ull * static_cast<uint64_t>(uvCount))) {
    return LoadResult::ReadError;
  }
  mesh.palette.resize(static_cast<size_t>(colourCount));
  in.take(mesh.palette.data(), 4 * static_cast<size_t>(colourCount));
  std::vector<float> uv(2 * static_cast<size_t>(uvCount));
  in.take(uv.data(), 8 * static_cast<size_t>(uvCount));

  const size_t nodeSize = quantised ? 5 : 14;
  for (int32_t f = 0; f < frameCount; ++f) {
    int32_t nodeCount = 0;
    float offset[3] = {0, 0, 0};
    float step[3] = {0, 0, 0};
    if (!in.read(nodeCount) || nodeCount < 0) return LoadResult::ReadError;
    // Every frame has frame 0's node count, and node n uses texture entry n.
    if (f > 0 && static_cast<size_t>(nodeCount) != mesh.frames[0].nodes.size()) return LoadResult::ReadError;
    if (nodeCount > uvCount) return LoadResult::ReadError;
    if (static_cast<uint64_t>(nodeCount) * static_cast<uint64_t>(frameCount) > MESH_NODE_LIMIT) return LoadResult::ReadError;
    if (quantised && (!in.read(offset) || !in.read(step))) return LoadResult::ReadError;
    if (!in.holds(static_cast<uint64_t>(nodeCount), nodeSize)) return LoadResult::ReadError;
    mesh.frames.emplace_back();
    std::vector<VertexRecord>& nodes = mesh.frames.back().nodes;
    nodes.resize(static_cast<size_t>(nodeCount));
    const uint8_t* record = in.at;
    for (size_t n = 0; n < nodes.size(); ++n, record += nodeSize) {
      VertexRecord& node = nodes[n];
      std::memset(&node, 0, sizeof node);
      uint8_t normalIndex, paletteIndex;
      if (quantised) {
        for (int k = 0; k < 3; ++k) node.position[k] = (static_cast<float>(record[k]) - offset[k]) * step[k];
        normalIndex = record[3];
        paletteIndex = record[4];
        node.uv[0] = uv[2 * n];
        node.uv[1] = -uv[2 * n + 1];
      } else {
        std::memcpy(node.position, record, 12);
        normalIndex = record[12];
        paletteIndex = record[13];
        node.uv[0] = uv[2 * n];
        node.uv[1] = uv[2 * n + 1];
      }
      if (normalIndex >= MESH_NORMAL_COUNT || paletteIndex >= colourCount) return LoadResult::ReadError;
      setNodeNormal(node, normalIndex);
      node.paletteIndex = paletteIndex;
      setVertexColour(node, mesh.palette[paletteIndex]);
    }
    in.at += nodeSize * nodes.size();
    in.left -= nodeSize * nodes.size();
  }
  mesh.hasNormals = 1;
  return LoadResult::Loaded;
}

// Tokens of the text layout: runs of characters between blanks (space, tab, CR, LF); a "#"
// ends the token in progress and skips the rest of its line, up to 512 characters.
class TokenReader {
 public:
  TokenReader(const uint8_t* bytes, size_t size) : at_(bytes), end_(bytes + size) {}

  // False at the end of the input or for a token longer than MESH_TOKEN_LIMIT.
  bool next() {
    size_t length = 0;
    while (at_ < end_) {
      uint8_t c = *at_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (length) break;
        ++at_;
        continue;
      }
      if (c == '#') {
        ++at_;
        for (int skipped = 0; at_ < end_ && skipped < 512; ++skipped) {
          if (*at_++ == '\n') break;
        }
        if (length) break;
        continue;
      }
      if (length == MESH_TOKEN_LIMIT) return false;
      token_[length++] = static_cast<char>(c);
      ++at_;
    }
    token_[length] = 0;
    return length > 0;
  }
  // The next token as the C library's decimal conversion reads it (0 when it is no number).
  bool number(float& value) {
    if (!next()) return false;
    value = static_cast<float>(std::atof(token_));
    return true;
  }
  // The next token truncated toward zero; false unless it lies in 0..limit.
  bool count(int64_t limit, int32_t& value) {
    float f = 0;
    if (!number(f) || !(f > -1.0f && f < static_cast<float>(limit) + 1.0f)) return false;
    value = static_cast<int32_t>(f);
    return value <= limit;
  }
  // True when n more tokens can still follow: each needs a character and a blank before it.
  bool holds(uint64_t n) const { return n <= (static_cast<uint64_t>(end_ - at_) + 1) / 2; }
  const char* token() const { return token_; }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  char token_[MESH_TOKEN_LIMIT + 1];
};

int32_t clampedComponent(float value) {
  if (!(value > 0)) return 0;  // NaN and negatives
  if (value >= 255) return 255;
  return static_cast<int32_t>(value);
}

LoadResult readText(MeshObjectX& mesh, const uint8_t* bytes, size_t size) {
  TokenReader in(bytes, size);
  if (!in.next() || std::strcmp(in.token(), "DDDA") != 0) return LoadResult::ReadError;
  // The version reads as every other number does (a token that is no number as 0); the limit is
  // compared in single precision so that 1.1 as written passes. NaN and infinities are refused.
  float version = 0;
  if (!in.number(version) || !std::isfinite(version) || version > MESH_TEXT_NEWEST_VERSION) return LoadResult::ReadError;
  const bool withNormals = version >= MESH_TEXT_NEWEST_VERSION;
  const int32_t INDEX_LIMIT = 0x7fffff00;

  int32_t uvCount = 0;
  if (!in.count(INDEX_LIMIT, uvCount) || !in.holds(2ull * static_cast<uint64_t>(uvCount))) return LoadResult::ReadError;
  std::vector<float> uv(2 * static_cast<size_t>(uvCount));
  for (float& value : uv) {
    if (!in.number(value)) return LoadResult::ReadError;
  }

  struct Face {
    int32_t colour;
    size_t firstCorner;
    size_t cornerCount;
  };
  int32_t faceCount = 0;
  if (!in.count(INDEX_LIMIT, faceCount) || !in.holds(4ull * static_cast<uint64_t>(faceCount))) return LoadResult::ReadError;
  std::vector<Face> faces(static_cast<size_t>(faceCount));
  std::vector<int32_t> corners;  // vertex index, texture index, per corner
  int32_t highestVertex = -1;
  for (Face& face : faces) {
    float rgb[3];
    int32_t k = 0;
    for (float& value : rgb) {
      if (!in.number(value)) return LoadResult::ReadError;
    }
    if (!in.count(INDEX_LIMIT, k) || !in.holds(2ull * static_cast<uint64_t>(k))) return LoadResult::ReadError;
    // Each component clamped, so that no colour reaches the separator values.
    face.colour = clampedComponent(rgb[0]) | clampedComponent(rgb[1]) << 8 | clampedComponent(rgb[2]) << 16;
    face.firstCorner = corners.size() / 2;
    face.cornerCount = static_cast<size_t>(k);
    for (int32_t i = 0; i < k; ++i) {
      int32_t vertexIndex = 0, uvIndex = 0;
      if (!in.count(INDEX_LIMIT, vertexIndex) || !in.count(INDEX_LIMIT, uvIndex)) return LoadResult::ReadError;
      if (uvCount > 0 && uvIndex >= uvCount) return LoadResult::ReadError;
      if (vertexIndex > highestVertex) highestVertex = vertexIndex;
      corners.push_back(vertexIndex);
      corners.push_back(uvIndex);
    }
  }

  int32_t frameCount = 0;
  if (!in.count(INDEX_LIMIT, frameCount) || !in.holds(static_cast<uint64_t>(frameCount))) {
    return LoadResult::ReadError;
  }
  const uint64_t nodesPerFrame = faces.size() + corners.size() / 2;
  if (nodesPerFrame * static_cast<uint64_t>(frameCount) > MESH_NODE_LIMIT) return LoadResult::ReadError;
  const int valuesPerNode = withNormals ? 6 : 3;
  std::vector<float> points;  // one frame's positions (and normals)
  for (int32_t f = 0; f < frameCount; ++f) {
    mesh.frames.emplace_back();
    Frame& frame = mesh.frames.back();
    int32_t nodeCount = 0;
    if (!in.count(INDEX_LIMIT, nodeCount) || !in.holds(static_cast<uint64_t>(nodeCount) * valuesPerNode)) {
      return LoadResult::ReadError;
    }
    if (nodeCount <= highestVertex) return LoadResult::ReadError;
    points.resize(static_cast<size_t>(nodeCount) * valuesPerNode);
    for (float& value : points) {
      if (!in.number(value)) return LoadResult::ReadError;
    }
    frame.nodes.reserve(nodesPerFrame);
    for (const Face& face : faces) {
      frame.nodes.push_back(makeVertex(SEPARATOR_FAN));
      for (size_t c = 0; c < face.cornerCount; ++c) {
        const size_t vertexIndex = static_cast<size_t>(corners[2 * (face.firstCorner + c)]);
        const size_t uvIndex = static_cast<size_t>(corners[2 * (face.firstCorner + c) + 1]);
        VertexRecord node = makeVertex(face.colour);
        const float* point = &points[vertexIndex * valuesPerNode];
        std::memcpy(node.position, point, 12);
        if (withNormals) std::memcpy(node.normal, point + 3, 12);
        if (uvCount > 0) {
          node.uv[0] = uv[2 * uvIndex];
          node.uv[1] = -uv[2 * uvIndex + 1];
        }
        frame.nodes.push_back(node);
      }
    }
  }
  collectPalette(mesh);
  if (withNormals) {
    mesh.hasNormals = 1;
  } else {
    // The layout carries no normals before 1.1: such meshes get smooth ones of their faces.
    computeNormals(mesh, true, true, false);
  }
  return LoadResult::Loaded;
}

}  // namespace

bool loadMeshBytes(MeshObjectX& mesh, const uint8_t* bytes, size_t size, const char* name) {
  clearMesh(mesh, false);
  LoadResult result = LoadResult::ReadError;
  try {
    if (size >= 4 && std::memcmp(bytes, MESH_FILE_MAGIC, 4) == 0) {
      result = readBinary(mesh, ByteCursor{bytes, size});
    } else {
      result = readText(mesh, bytes, size);
    }
  } catch (const std::bad_alloc&) {
    result = LoadResult::MemoryError;
  }
  if (result == LoadResult::Loaded) return true;
  appendToLog(result == LoadResult::MemoryError ? "# malloc error\n" : "# read error\n");
  std::string line = std::string(name ? name : "") + "\n";
  appendToLog(line.c_str());
  clearMesh(mesh, true);
  return false;
}

bool loadMeshFile(MeshObjectX& mesh, const char* name) {
  DataStream stream;
  std::vector<uint8_t> file;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool readable = stream.openRead(name);
  if (readable && stream.memory) {
    bytes = stream.memory;
    size = static_cast<size_t>(stream.size);
  } else if (readable) {
    try {
      file.resize(static_cast<size_t>(stream.size));
    } catch (const std::bad_alloc&) {
      clearMesh(mesh, true);
      appendToLog("# malloc error\n");
      appendToLog((std::string(name) + "\n").c_str());
      return false;
    }
    readable = stream.readBytes(file.data(), stream.size);
    bytes = file.data();
    size = file.size();
  }
  if (!readable) {
    clearMesh(mesh, true);
    appendToLog("# read error\n");
    appendToLog((std::string(name) + "\n").c_str());
    return false;
  }
  return loadMeshBytes(mesh, bytes, size, name);
}

}  // namespace vantrel
