// Loading an object slot from a file: the dispatch between scene files ";DDW" and single
// meshes, and the scene file's textures and meshes, named relative to the scene file.
#include <cstdlib>
#include <cstring>

#include "files/appended_archive.h"
#include "files/data_stream.h"
#include "files/settings_files.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/image_decoders.h"
#include "gfx2d/texture_store.h"
#include "gfx3d/mesh_files.h"
#include "platform/gl_context.h"
#include "window/engine.h"

namespace vantrel {

namespace {

constexpr char SCENE_MAGIC[4] = {';', 'D', 'D', 'W'};

bool startsAsScene(const char* name) {
  DataStream stream;
  char head[4];
  // A memory block may hold fewer bytes than asked for; only a whole head counts.
  return stream.openRead(name) && stream.size >= 4 && stream.readBytes(head, 4) && std::memcmp(head, SCENE_MAGIC, 4) == 0;
}

// The C library's integer reading of a setting, kept inside the int range.
int settingNumber(const SettingsFile& settings, const char* section, const char* key) {
  StringValue value = settings.getSetting(section, key, StringValue("0"));
  long number = std::strtol(value.text(), nullptr, 10);
  if (number > 0x7fffffff) return 0x7fffffff;
  if (number < -0x7fffffff) return -0x7fffffff;
  return static_cast<int>(number);
}

int sceneCount(const SettingsFile& settings, const char* section) {
  int count = settingNumber(settings, section, "count");
  if (count < 0) return 0;
  return count > SCENE_ENTRY_LIMIT ? SCENE_ENTRY_LIMIT : count;
}

// A 1-based texture number from the file as a 0-based index; 0 and negatives stay.
int textureIndex(int number) { return number > 0 ? number - 1 : number; }

StringValue folderPrefix(const char* sceneName) {
  const char* last = nullptr;
  for (const char* at = sceneName; *at; ++at) {
    if (*at == '/' || *at == '\\') last = at;
  }
  return last ? StringValue(sceneName, static_cast<size_t>(last - sceneName + 1)) : StringValue();
}

uint32_t loadSceneTexture(const StringValue& file) {
  char resolved[1024];
  ImageBuffer image;
  uint32_t texture = 0;
  OpenGLVerivure* renderer = engine();
  if (!platform::hasGlContext() || !resolveFileName(mainArchive(), file.text(), resolved, true)) return 0;
  if (!decodeSpriteImage(resolved, renderer ? renderer->spriteKey : NO_COLOUR_KEY, image)) return 0;
  if (!uploadImage(image, 0, 0, 0, 0, &texture, nullptr, false, false)) return 0;
  return texture;
}

void loadScene(ObjectSlot& slot, const char* name, const char* folderName) {
  slot.used = 1;
  slot.multiMesh = 1;
  SceneDescription scene;
  {
    SettingsFile settings;
    settings.loadSettings(name);
    describeScene(settings, folderName, scene);
    // Read only: nothing goes back to the file when the private copy is dropped.
    settings.modified = 0;
  }
  slot.textures.assign(scene.textures.size(), 0);
  for (size_t i = 0; i < scene.textures.size(); ++i) slot.textures[i] = loadSceneTexture(scene.textures[i]);
  slot.meshes.resize(scene.objects.size());
  for (size_t i = 0; i < scene.objects.size(); ++i) {
    MeshObjectX& mesh = slot.meshes[i];
    char resolved[1024];
    const char* file = scene.objects[i].file.text();
    loadMeshFile(mesh, resolveFileName(mainArchive(), file, resolved, true) ? resolved : file);
    mesh.textureA = scene.objects[i].textureA;
    mesh.textureB = scene.objects[i].textureB;
    mesh.build();
    computeBounds(mesh);
  }
}

}  // namespace

void describeScene(const SettingsFile& settings, const char* sceneName, SceneDescription& scene) {
  const StringValue prefix = folderPrefix(sceneName);
  scene.textures.clear();
  scene.objects.clear();
  const int textureCount = sceneCount(settings, "textures");
  for (int i = 1; i <= textureCount; ++i) {
    StringValue file = prefix;
    file.append(settings.getSetting("textures", StringValue(i).text(), StringValue("0")));
    scene.textures.push_back(file);
  }
  const int objectCount = sceneCount(settings, "objects");
  for (int i = 1; i <= objectCount; ++i) {
    SceneObjectEntry entry;
    StringValue key(i);
    entry.file = prefix;
    entry.file.append(settings.getSetting("objects", key.text(), StringValue("0")));
    entry.textureA = textureIndex(settingNumber(settings, "objects", (StringValue(i) += "ta").text()));
    entry.textureB = textureIndex(settingNumber(settings, "objects", (StringValue(i) += "tb").text()));
    scene.objects.push_back(entry);
  }
}

bool loadObjectFile(ObjectSlot& slot, const char* name, const char* folderName) {
  emptyObjectSlot(slot);
  if (startsAsScene(name)) {
    loadScene(slot, name, folderName ? folderName : name);
    return true;
  }
  slot.meshes.emplace_back();
  MeshObjectX& mesh = slot.meshes[0];
  if (!loadMeshFile(mesh, name) || mesh.frames.empty() || mesh.frames[0].nodes.empty()) {
    emptyObjectSlot(slot);
    return false;
  }
  slot.used = 1;
  slot.multiMesh = 0;
  mesh.build();
  computeBounds(mesh);
  return true;
}

}  // namespace vantrel
