// Mesh records: the 92-byte vertex record shared by nodes, triangles and the render buffer,
// frames, MeshObject and MeshObjectX, and the operations that turn node sequences into
// triangles, normals, tangents, the palette and bounds. Drawing and collision read these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vantrel {

// Packed colours that are no colour: -1, -2 and -3 in a node start a run of independent
// triangles, a strip or a fan; -4..-1 draw white.
constexpr int32_t SEPARATOR_LIST = -1;
constexpr int32_t SEPARATOR_STRIP = -2;
constexpr int32_t SEPARATOR_FAN = -3;
// A packed colour all of whose components are 255.
constexpr int32_t PACKED_WHITE = 16777215;

// One record for nodes, triangle vertices and the render buffer, so that every GL array is a
// stride of sizeof(VertexRecord) into the same block. v is stored negated relative to the
// commands and to the binary files below version 2.0.
struct VertexRecord {
  float position[3];      // offset 0
  float normal[3];        // offset 12
  float uv[2];            // offset 24
  float lightVector[3];   // offset 32: the light direction as a colour while bump mapping
  float tangent[3];       // offset 44
  float binormal[3];      // offset 56: binormal[0..1] hold the cel-shading coordinate while cel shading
  int32_t colour;         // offset 68: packed colour, or a separator (-1, -2, -3)
  uint8_t paletteIndex;   // offset 72: index of colour in the mesh's palette
  uint8_t unused[3];
  float colourFloats[4];  // offset 76: red, green, blue, alpha in 0..1
};
static_assert(sizeof(VertexRecord) == 92, "the vertex record is 92 bytes");
static_assert(offsetof(VertexRecord, uv) == 24 && offsetof(VertexRecord, lightVector) == 32 &&
                  offsetof(VertexRecord, binormal) == 56 && offsetof(VertexRecord, colourFloats) == 76,
              "drawing relies on these offsets");
static_assert(std::is_trivially_copyable_v<VertexRecord>);

// A zeroed record with the given packed colour and its colour floats: (1, 1, 1, 1) for -4..-1,
// otherwise the components / 255 with alpha 1.
VertexRecord makeVertex(int32_t colour);
void setVertexColour(VertexRecord& vertex, int32_t colour);

// The fields of a record that blending two poses reads: position, normal, u and v.
struct RecordHead {
  float position[3];
  float normal[3];
  float uv[2];
};

// One key pose.
struct Frame {
  std::vector<VertexRecord> nodes;      // as built or loaded, separators included
  std::vector<VertexRecord> triangles;  // three records per triangle, made by build()
  // The heads of the triangle records packed together, made by the first blend that reads
  // this frame; whatever changes the triangles empties it.
  mutable std::vector<RecordHead> heads;
  float boundingRadius = 0;             // over the triangle vertices (computeBounds)
  float boundingCentre[3] = {0, 0, 0};
};

// A mesh: every frame has the same number of nodes. Lists are std::vector: an allocation that
// fails while loading or building fails that load or build instead of growing the list.
class MeshObject {
 public:
  MeshObject() = default;
  virtual ~MeshObject() = default;
  MeshObject(const MeshObject&) = delete;
  MeshObject& operator=(const MeshObject&) = delete;
  MeshObject(MeshObject&&) = default;
  MeshObject& operator=(MeshObject&&) = default;

  virtual void build() {}

  std::vector<Frame> frames;
  std::vector<VertexRecord> renderBuffer;  // the triangles handed to GL
  std::vector<int32_t> palette;            // packed colours; at most 256 can be written to a file
  int hasNormals = 0;                      // normals came with the file or were computed
  int hasTangents = 0;
};

struct EdgeLink {
  int32_t neighbourTriangle = -1;  // the triangle across this edge, -1 when none
  uint8_t silhouette = 0;
};

// The mesh kind every slot holds. GL names are owned: clearMesh deletes them, and a move
// hands them over, leaving the source with none.
class MeshObjectX : public MeshObject {
 public:
  MeshObjectX() = default;
  ~MeshObjectX() override;
  MeshObjectX(MeshObjectX&& other) noexcept;
  MeshObjectX& operator=(MeshObjectX&& other) noexcept;

  // Turns every frame's nodes into its triangle list, copies frame 0's triangles into the
  // render buffer and sets useColourArray.
  void build() override;

  int useColourArray = 0;       // some palette entry is neither white nor -4..-1
  uint32_t staticBuffer = 0;    // GL buffer of frame 0's triangles, 0 = none
  uint32_t dynamicBuffer = 0;   // GL buffer refilled per draw, 0 = none
  // The per-draw buffer holds the render buffer's records (their heads possibly newer), so a
  // blend that changes only positions, normals and texture coordinates writes just those into it.
  bool dynamicBufferMatches = false;
  uint32_t celTexture = 0;      // GL texture of the cel-shading ramp per palette row, 0 = none
  float celRowHeight = 0;
  std::vector<EdgeLink> edgeLinks;   // three per triangle of frame 0 (shadow volumes)
  std::vector<uint8_t> facingFlags;  // one per triangle of frame 0 (shadow volumes)
  // Indices into the slot's textures (multi-mesh slots), from the scene file: negative means
  // none, and so does an index at or beyond the slot's texture count.
  int textureA = -1;
  int textureB = -1;
};
static_assert(!std::is_copy_constructible_v<MeshObjectX>);
static_assert(std::is_nothrow_move_constructible_v<MeshObjectX>);

// Empties every list of the mesh and deletes its GL buffers and cel texture (when a GL context
// is current); releaseMemory also gives the lists' storage back.
void clearMesh(MeshObjectX& mesh, bool releaseMemory);
// Deletes the GL objects only (buffers, cel texture), leaving the lists.
void releaseMeshGlObjects(MeshObjectX& mesh);

// Rebuilds the palette from the node colours of every frame (first equal entry) and stores each
// node's entry in its palette byte. Past 256 colours the byte keeps the low 8 bits of the
// entry, which still lies inside the palette; the writer refuses such a mesh.
void collectPalette(MeshObject& mesh);

// Normals and/or tangents from the node sequences. The normal part is skipped when hasNormals
// is set, the tangent part when hasTangents is set. With smooth, nodes at the same position
// share one vertex (their face normals are summed); otherwise each node is its own vertex.
// Runs build() again afterwards.
void computeNormals(MeshObject& mesh, bool normals, bool smooth, bool tangents);

// Per frame: centre = mean of the triangle vertices, radius = largest distance to one of them.
void computeBounds(MeshObject& mesh);

}  // namespace vantrel
