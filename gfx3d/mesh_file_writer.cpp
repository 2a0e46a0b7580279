// Writing meshes as binary ".ddd" files of version 2.0, with each normal turned into the index
// of the closest table entry.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/data_stream.h"
#include "gfx3d/mesh_files.h"

namespace vantrel {

namespace {

// Appends the value's bytes in memory order, so numbers land in host byte order, which the reader
// copies back byte for byte.
template <typename T>
void put(std::vector<uint8_t>& out, const T& value) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// Only what the reader accepts back is written: equal node counts, a palette a byte can index.
bool isWritable(const MeshObjectX& mesh) {
  if (mesh.frames.empty() || mesh.palette.size() > 256) return false;
  const size_t nodeCount = mesh.frames[0].nodes.size();
  // Both counts go into the file as int32_t, so anything above 0x7fffffff cannot be written.
  if (nodeCount > 0x7fffffff || mesh.frames.size() > 0x7fffffff) return false;
  for (const Frame& frame : mesh.frames) {
    if (frame.nodes.size() != nodeCount) return false;
    for (const VertexRecord& node : frame.nodes) {
      // The index is written as one byte, and the reader refuses any index at or past the colour
      // count it reads.
      if (node.paletteIndex >= mesh.palette.size()) return false;
    }
  }
  return true;
}

}  // namespace

int closestNormalIndex(const float normal[3]) {
  float n[3] = {normal[0], normal[1], normal[2]};
  float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // A zero or near-zero normal stays as it is; then every score is 0, and the search stops at
  // entry 0.
  if (squared > 1e-7f) {
    float length = std::sqrt(squared);
    for (float& value : n) value /= length;
  }
  int best = 0;
  float bestScore = INFINITY;
  for (int t = 0; t < MESH_NORMAL_COUNT; ++t) {
    const float* entry = MESH_NORMAL_TABLE[t];
    // For a unit n this is |1 - n·entry|, which is smallest for the entry at the smallest angle.
    // With <= a later tie wins, and an exact 0 ends the search.
    float score = std::fabs(n[0] * (n[0] - entry[0]) + n[1] * (n[1] - entry[1]) + n[2] * (n[2] - entry[2]));
    if (score <= bestScore) {
      best = t;
      bestScore = score;
      if (score == 0) break;
    }
  }
  return best;
}

bool saveMeshFile(const MeshObjectX& mesh, const char* name) {
  if (!name || isMemoryName(name) || !isWritable(mesh)) return false;
  const std::vector<VertexRecord>& first = mesh.frames[0].nodes;
  std::vector<uint8_t> out;
  // 24 = magic 4 + version 8 + three counts 12; then 4 bytes per colour, 8 per texture entry, and
  // per frame 4 plus 14 per node.
  out.reserve(24 + 4 * mesh.palette.size() + 8 * first.size() + mesh.frames.size() * (4 + 14 * first.size()));
  out.insert(out.end(), MESH_FILE_MAGIC, MESH_FILE_MAGIC + 4);
  // The double 2.0 makes the reader take 14-byte unquantised nodes and keep v as written, without
  // negating it.
  put(out, MESH_NEWEST_VERSION);
  put(out, static_cast<int32_t>(mesh.frames.size()));
  put(out, static_cast<int32_t>(mesh.palette.size()));
  put(out, static_cast<int32_t>(first.size()));
  for (int32_t colour : mesh.palette) put(out, colour);
  // Only frame 0's texture coordinates are stored, because the reader gives node n texture entry n
  // in every frame.
  for (const VertexRecord& node : first) {
    put(out, node.uv[0]);
    put(out, node.uv[1]);
  }
  for (const Frame& frame : mesh.frames) {
    put(out, static_cast<int32_t>(frame.nodes.size()));
    for (const VertexRecord& node : frame.nodes) {
      put(out, node.position);
      out.push_back(static_cast<uint8_t>(closestNormalIndex(node.normal)));
      out.push_back(node.paletteIndex);
    }
  }
  DataStream stream;
  if (!stream.openWrite(name)) return false;
  // Written in pieces a 32-bit count can carry; a failed write is a failed save.
  bool written = true;
  for (size_t at = 0; written && at < out.size();) {
    // 1 << 30 bytes fit the int32_t count that writeBytes takes.
    size_t piece = std::min<size_t>(out.size() - at, size_t{1} << 30);
    written = stream.writeBytes(out.data() + at, static_cast<int32_t>(piece));
    at += piece;
  }
  return written;
}

}  // namespace vantrel
