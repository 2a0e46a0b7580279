// Mesh files ".ddd": the binary layout (versions 1.02 to 2.0), the text layout "DDDA", scene
// files ";DDW" that list meshes with their textures, and the writer of version 2.0. Reads go
// through DataStream, so every name may also be a memory name.
#pragma once

#include <cstdint>
#include <vector>

#include "core/string_value.h"
#include "gfx3d/object_slot.h"

namespace vantrel {

class SettingsFile;

constexpr int MESH_NORMAL_COUNT = 162;
// The unit normals that binary files index (the MD2 model format's table).
extern const float MESH_NORMAL_TABLE[MESH_NORMAL_COUNT][3];

constexpr uint8_t MESH_FILE_MAGIC[4] = {0x17, 0xb3, 0xc6, 0x00};
constexpr double MESH_OLDEST_VERSION = 1.02;
constexpr double MESH_NEWEST_VERSION = 2.0;
constexpr float MESH_TEXT_NEWEST_VERSION = 1.1f;
// A text token holds at most this many characters (blanks before it do not count).
constexpr int MESH_TOKEN_LIMIT = 1023;
// Scene files list at most this many textures and this many objects.
constexpr int SCENE_ENTRY_LIMIT = 4096;

// Fills the mesh from a binary or text file. On failure the log gets the version message (for
// a version outside 1.02..2.0), "# malloc error" or "# read error", and the name, and the mesh
// is left cleared. Counts are checked against the bytes the file holds before anything is
// allocated, and every palette, normal, texture and vertex index against its table.
bool loadMeshFile(MeshObjectX& mesh, const char* name);
// The same over bytes already in memory; name is only used in the log.
bool loadMeshBytes(MeshObjectX& mesh, const uint8_t* bytes, size_t size, const char* name);

// Empties the slot, then loads a scene file (its first bytes ";DDW") or a single mesh into it.
// A single mesh is built and bounded; when it fails to load or has no nodes in frame 0 the slot
// is left empty and the result is false. A scene file always succeeds. The scene's files are
// named relative to folderName's folder (the name as the program gave it, since name may be a
// memory name for a scene kept in the archive); null means name.
bool loadObjectFile(ObjectSlot& slot, const char* name, const char* folderName = nullptr);

// What a scene file lists, with file names already prefixed by the scene file's folder.
struct SceneObjectEntry {
  StringValue file;
  int textureA = -1;  // 0-based index into the textures, negative = none
  int textureB = -1;
};
struct SceneDescription {
  std::vector<StringValue> textures;
  std::vector<SceneObjectEntry> objects;
};
// Reads the "textures" and "objects" sections; counts are cut to 0..SCENE_ENTRY_LIMIT.
void describeScene(const SettingsFile& settings, const char* sceneName, SceneDescription& scene);

// The table entry closest to the normal (normalised when its squared length exceeds 1e-7).
int closestNormalIndex(const float normal[3]);

// Writes the mesh as a binary file of version 2.0. Refused (nothing written under the name)
// for a memory name, a mesh without frames, frames of different node counts, or a palette of
// more than 256 colours. False also when the file cannot be created or written.
bool saveMeshFile(const MeshObjectX& mesh, const char* name);

}  // namespace vantrel
