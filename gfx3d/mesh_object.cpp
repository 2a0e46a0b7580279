// Mesh records and their building steps: runs of nodes into triangles, the palette, normals
// and tangents, bounds, and the release of a mesh's GL objects.
#include "gfx3d/mesh_object.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/gl_context.h"
#include "window/gl_extensions.h"
#include "window/gl_state_cache.h"

namespace vantrel {

namespace {

enum class RunType { List, Strip, Fan };

// Separator colours mark the start of a run and are never drawn as corners.
bool isSeparator(int32_t colour) { return colour == SEPARATOR_LIST || colour == SEPARATOR_STRIP || colour == SEPARATOR_FAN; }

// Any separator other than the list and fan ones, in practice the strip one, starts a strip.
RunType runTypeOf(int32_t colour) {
  if (colour == SEPARATOR_LIST) return RunType::List;
  if (colour == SEPARATOR_FAN) return RunType::Fan;
  return RunType::Strip;
}

// A zero vector is left as zero, which is how vertices with no faces keep zero normals and
// tangents.
void normaliseInPlace(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
  }
}

// Calls emit(a, b, c) with node indices for every triangle that the drawing step makes of the
// frame's nodes: lists three at a time, strips keeping one winding, fans around their first.
template <typename Emit>
void walkTriangles(const std::vector<VertexRecord>& nodes, Emit emit) {
  // Nodes before the first separator are read as a list.
  RunType type = RunType::List;
  size_t window[3];
  int collected = 0;
  int emitted = 0;  // triangles of the current run
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (isSeparator(nodes[i].colour)) {
      type = runTypeOf(nodes[i].colour);
      collected = 0;
      emitted = 0;
      continue;
    }
    window[collected++] = i;
    if (collected < 3) continue;
    emit(window[0], window[1], window[2]);
    ++emitted;
    switch (type) {
      case RunType::List:
        collected = 0;
        break;
      case RunType::Strip:
        // (R, Q) after an odd triangle, (P, R) after an even one: every triangle keeps the
        // winding of the run's first.
        if (emitted % 2 == 1) {
          // Worked example with strip nodes 0..4: emit (0,1,2); after the odd triangle the window
          // becomes (2,1); emit (2,1,3); after the even triangle it becomes (2,3); emit (2,3,4).
          size_t r = window[2];
          window[0] = r;
        } else {
          window[1] = window[2];
        }
        collected = 2;
        break;
      case RunType::Fan:
        // Keeping window[0] makes every fan triangle pivot on the run's first node.
        window[1] = window[2];
        collected = 2;
        break;
    }
  }
}

// The face-normal walk: in strips and fans every node after the second forms a triangle with
// the two nodes before it; calls add(a, b, c, negate) in sequence order.
template <typename Add>
void walkFaces(const std::vector<VertexRecord>& nodes, Add add) {
  RunType type = RunType::List;
  int inRun = 0;
  int triangles = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (isSeparator(nodes[i].colour)) {
      type = runTypeOf(nodes[i].colour);
      inRun = 0;
      triangles = 0;
      continue;
    }
    ++inRun;
    // inRun counts only non-separator nodes, so i - 2 never reaches back past the run's separator.
    if (type == RunType::List) {
      if (inRun % 3 == 0) add(i - 2, i - 1, i, false);
    } else if (inRun >= 3) {
      ++triangles;
      // Every second strip triangle has its normal negated so that all of the run face the same
      // way.
      add(i - 2, i - 1, i, type == RunType::Strip && triangles % 2 == 0);
    }
  }
}

// A position's exact value as a key: equal keys mean equal coordinates (0 and -0 alike).
struct PositionKey {
  // Raw float bits, so positions must match exactly; nearly equal positions stay apart.
  uint32_t bits[3];
  bool operator==(const PositionKey& other) const {
    return bits[0] == other.bits[0] && bits[1] == other.bits[1] && bits[2] == other.bits[2];
  }
};

struct PositionKeyHash {
  size_t operator()(const PositionKey& key) const {
    // FNV-1a's 64-bit offset basis and prime over the three words, then a fold of the high bits.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

PositionKey keyOf(const float position[3]) {
  PositionKey key;
  for (int axis = 0; axis < 3; ++axis) {
    // The comparison is true for -0 as well, so both signs of zero give the bits of +0.
    float value = position[axis] == 0 ? 0.0f : position[axis];
    std::memcpy(&key.bits[axis], &value, sizeof value);
  }
  return key;
}

// The gradient of one coordinate over (u, v) for the plane through (coordinate, u, v) of the
// three corners; the previous value stays when the plane is parallel to the coordinate.
void planeGradient(const VertexRecord* corner[3], int axis, float& tangent, float& binormal) {
  float e1[3] = {corner[1]->position[axis] - corner[0]->position[axis], corner[1]->uv[0] - corner[0]->uv[0],
                 corner[1]->uv[1] - corner[0]->uv[1]};
  float e2[3] = {corner[2]->position[axis] - corner[0]->position[axis], corner[2]->uv[0] - corner[0]->uv[0],
                 corner[2]->uv[1] - corner[0]->uv[1]};
  // (a, b, c) is the normal of the plane through the corners in (coordinate, u, v) space. On that
  // plane dx/du = -b/a and dx/dv = -c/a.
  float a = e1[1] * e2[2] - e1[2] * e2[1];
  float b = e1[2] * e2[0] - e1[0] * e2[2];
  float c = e1[0] * e2[1] - e1[1] * e2[0];
  // |a| near 0 means the corners' texture coordinates are collinear or coincide, so no gradient
  // exists.
  if (std::fabs(a) <= 0.00001f) return;
  tangent = -b / a;
  binormal = -c / a;
}

struct VertexSums {
  float normal[3] = {0, 0, 0};
  float tangent[3] = {0, 0, 0};
  float binormal[3] = {0, 0, 0};
};

void computeFrameNormals(Frame& frame, bool doNormals, bool smooth, bool doTangents) {
  std::vector<VertexRecord>& nodes = frame.nodes;
  // vertexOf[i]: the shared vertex of node i.
  std::vector<uint32_t> vertexOf(nodes.size());
  uint32_t vertexCount = 0;
  // Smooth mode merges nodes with equal positions into one vertex, so their face normals are
  // summed together. Each separator gets a slot of its own, which is never shared.
  if (smooth) {
    std::unordered_map<PositionKey, uint32_t, PositionKeyHash> vertices;
    vertices.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (isSeparator(nodes[i].colour)) {
        vertexOf[i] = vertexCount++;
        continue;
      }
      auto inserted = vertices.emplace(keyOf(nodes[i].position), vertexCount);
      if (inserted.second) ++vertexCount;
      vertexOf[i] = inserted.first->second;
    }
  } else {
    for (size_t i = 0; i < nodes.size(); ++i) vertexOf[i] = vertexCount++;
  }
  std::vector<VertexSums> sums(vertexCount);
  // These sit outside the lambda, so a triangle whose gradient cannot be solved adds the previous
  // triangle's values again; before any solvable triangle those are zero.
  float tangent[3] = {0, 0, 0};
  float binormal[3] = {0, 0, 0};
  walkFaces(nodes, [&](size_t a, size_t b, size_t c, bool negate) {
    const float* pa = nodes[a].position;
    const float* pb = nodes[b].position;
    const float* pc = nodes[c].position;
    const size_t corners[3] = {a, b, c};
    if (doNormals) {
      float ca[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
      float ba[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
      // (c - a) × (b - a), left unnormalised so that larger faces weigh more in the vertex sum.
      float n[3] = {ca[1] * ba[2] - ca[2] * ba[1], ca[2] * ba[0] - ca[0] * ba[2], ca[0] * ba[1] - ca[1] * ba[0]};
      if (negate) {
        for (float& value : n) value = -value;
      }
      for (size_t corner : corners) {
        float* sum = sums[vertexOf[corner]].normal;
        for (int k = 0; k < 3; ++k) sum[k] += n[k];
      }
    }
    if (doTangents) {
      const VertexRecord* corner[3] = {&nodes[a], &nodes[b], &nodes[c]};
      for (int axis = 0; axis < 3; ++axis) planeGradient(corner, axis, tangent[axis], binormal[axis]);
      for (size_t index : corners) {
        VertexSums& sum = sums[vertexOf[index]];
        for (int k = 0; k < 3; ++k) {
          sum.tangent[k] += tangent[k];
          sum.binormal[k] += binormal[k];
        }
      }
    }
  });
  // Sums are normalised once per vertex, after all faces have been added.
  for (VertexSums& sum : sums) {
    normaliseInPlace(sum.normal);
    normaliseInPlace(sum.tangent);
    normaliseInPlace(sum.binormal);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const VertexSums& sum = sums[vertexOf[i]];
    if (doNormals) std::memcpy(nodes[i].normal, sum.normal, sizeof sum.normal);
    if (doTangents) {
      std::memcpy(nodes[i].tangent, sum.tangent, sizeof sum.tangent);
      std::memcpy(nodes[i].binormal, sum.binormal, sizeof sum.binormal);
    }
  }
}

}  // namespace

void setVertexColour(VertexRecord& vertex, int32_t colour) {
  vertex.colour = colour;
  // Colours -4..-1 carry white floats, so separators and special colours do not tint the vertex.
  if (colour >= -4 && colour <= -1) {
    for (float& value : vertex.colourFloats) value = 1;
    return;
  }
  // Packed as red in the low byte: 0x0000ff gives (1, 0, 0, 1).
  vertex.colourFloats[0] = static_cast<float>(colour & 0xff) / 255.0f;
  vertex.colourFloats[1] = static_cast<float>((colour >> 8) & 0xff) / 255.0f;
  vertex.colourFloats[2] = static_cast<float>((colour >> 16) & 0xff) / 255.0f;
  vertex.colourFloats[3] = 1;
}

VertexRecord makeVertex(int32_t colour) {
  VertexRecord vertex;
  std::memset(&vertex, 0, sizeof vertex);
  setVertexColour(vertex, colour);
  return vertex;
}

MeshObjectX::~MeshObjectX() { releaseMeshGlObjects(*this); }

// The GL names and the match flag are taken with exchange, so the moved-from mesh's destructor
// releases nothing that is now owned here.
MeshObjectX::MeshObjectX(MeshObjectX&& other) noexcept
    : MeshObject(std::move(other)),
      useColourArray(other.useColourArray),
      staticBuffer(std::exchange(other.staticBuffer, 0)),
      dynamicBuffer(std::exchange(other.dynamicBuffer, 0)),
      dynamicBufferMatches(std::exchange(other.dynamicBufferMatches, false)),
      celTexture(std::exchange(other.celTexture, 0)),
      celRowHeight(other.celRowHeight),
      edgeLinks(std::move(other.edgeLinks)),
      facingFlags(std::move(other.facingFlags)),
      textureA(other.textureA),
      textureB(other.textureB) {}

MeshObjectX& MeshObjectX::operator=(MeshObjectX&& other) noexcept {
  if (this == &other) return *this;
  // This mesh's own buffers and cel texture are released before the other's names are taken;
  // otherwise they would be lost.
  releaseMeshGlObjects(*this);
  MeshObject::operator=(std::move(other));
  useColourArray = other.useColourArray;
  staticBuffer = std::exchange(other.staticBuffer, 0);
  dynamicBuffer = std::exchange(other.dynamicBuffer, 0);
  dynamicBufferMatches = std::exchange(other.dynamicBufferMatches, false);
  celTexture = std::exchange(other.celTexture, 0);
  celRowHeight = other.celRowHeight;
  edgeLinks = std::move(other.edgeLinks);
  facingFlags = std::move(other.facingFlags);
  textureA = other.textureA;
  textureB = other.textureB;
  return *this;
}

void MeshObjectX::build() {
  for (Frame& frame : frames) {
    // triangles holds copies of the nodes, so build must run again after any change to nodes.
    // heads is only emptied here.
    frame.triangles.clear();
    frame.heads.clear();
    const std::vector<VertexRecord>& nodes = frame.nodes;
    walkTriangles(nodes, [&](size_t a, size_t b, size_t c) {
      frame.triangles.push_back(nodes[a]);
      frame.triangles.push_back(nodes[b]);
      frame.triangles.push_back(nodes[c]);
    });
  }
  if (frames.empty()) {
    renderBuffer.clear();
  } else {
    // The render buffer starts as frame 0's triangles.
    renderBuffer = frames[0].triangles;
  }
  // The cached dynamic buffer no longer holds these triangles.
  dynamicBufferMatches = false;
  useColourArray = 0;
  for (int32_t colour : palette) {
    // The colour array is needed only when some palette entry is neither PACKED_WHITE nor in
    // -4..-1, since those values draw white.
    if (colour != PACKED_WHITE && (colour < -4 || colour > -1)) useColourArray = 1;
  }
}

void releaseMeshGlObjects(MeshObjectX& mesh) {
  mesh.dynamicBufferMatches = false;
  if (!mesh.staticBuffer && !mesh.dynamicBuffer && !mesh.celTexture) return;
  // Without a current context the names died with it.
  if (platform::hasGlContext()) {
    const GlExtensions& gl = glExtensions();
    if (gl.glDeleteBuffersARB) {
      if (mesh.staticBuffer) gl.glDeleteBuffersARB(1, &mesh.staticBuffer);
      if (mesh.dynamicBuffer) gl.glDeleteBuffersARB(1, &mesh.dynamicBuffer);
    }
    if (mesh.celTexture) glDeleteTextures(1, &mesh.celTexture);
    noteTextureChange();
  }
  mesh.staticBuffer = 0;
  mesh.dynamicBuffer = 0;
  mesh.celTexture = 0;
}

void clearMesh(MeshObjectX& mesh, bool releaseMemory) {
  releaseMeshGlObjects(mesh);
  if (releaseMemory) {
    // Swapping with empty vectors frees their capacity, while clear() keeps it for the next load.
    std::vector<Frame>().swap(mesh.frames);
    std::vector<VertexRecord>().swap(mesh.renderBuffer);
    std::vector<int32_t>().swap(mesh.palette);
    std::vector<EdgeLink>().swap(mesh.edgeLinks);
    std::vector<uint8_t>().swap(mesh.facingFlags);
  } else {
    mesh.frames.clear();
    mesh.renderBuffer.clear();
    mesh.palette.clear();
    mesh.edgeLinks.clear();
    mesh.facingFlags.clear();
  }
  mesh.hasNormals = 0;
  mesh.hasTangents = 0;
  mesh.useColourArray = 0;
  mesh.celRowHeight = 0;
}

void collectPalette(MeshObject& mesh) {
  mesh.palette.clear();
  std::unordered_map<int32_t, uint32_t> entries;
  for (Frame& frame : mesh.frames) {
    for (VertexRecord& node : frame.nodes) {
      // Entries follow first appearance across all frames. Indices are stored in one byte, so past
      // 256 colours they wrap: index 299 is stored as 43.
      auto inserted = entries.emplace(node.colour, static_cast<uint32_t>(mesh.palette.size()));
      if (inserted.second) mesh.palette.push_back(node.colour);
      node.paletteIndex = static_cast<uint8_t>(inserted.first->second & 0xff);
    }
  }
}

void computeNormals(MeshObject& mesh, bool normals, bool smooth, bool tangents) {
  // Only what the mesh lacks is computed. Normals that came from a file or an earlier call are
  // kept.
  bool doNormals = normals && !mesh.hasNormals;
  bool doTangents = tangents && !mesh.hasTangents;
  if (!doNormals && !doTangents) return;
  for (Frame& frame : mesh.frames) computeFrameNormals(frame, doNormals, smooth, doTangents);
  if (doNormals) mesh.hasNormals = 1;
  if (doTangents) mesh.hasTangents = 1;
  // Rebuilding copies the new normals and tangents into the triangle lists and the render buffer.
  mesh.build();
}

void computeBounds(MeshObject& mesh) {
  for (Frame& frame : mesh.frames) {
    double centre[3] = {0, 0, 0};
    // The centre is the mean of the triangle corners, so nodes used by several triangles weigh
    // more. With no triangles it is 0 and the radius is 0.
    for (const VertexRecord& vertex : frame.triangles) {
      for (int k = 0; k < 3; ++k) centre[k] += vertex.position[k];
    }
    size_t count = frame.triangles.size();
    for (int k = 0; k < 3; ++k) frame.boundingCentre[k] = count ? static_cast<float>(centre[k] / count) : 0.0f;
    float radiusSquared = 0;
    for (const VertexRecord& vertex : frame.triangles) {
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = vertex.position[k] - frame.boundingCentre[k];
      float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      // Distances whose square is at most 1e-7 count as zero.
      if (squared > 1e-7f && squared > radiusSquared) radiusSquared = squared;
    }
    frame.boundingRadius = std::sqrt(radiusSquared);
  }
}

}  // namespace vantrel
