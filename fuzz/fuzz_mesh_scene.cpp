// Fuzzes the scene-file reading (";DDW"): the settings are loaded from a memory name and the
// list of textures and objects is taken from them; no file named by the input is opened.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/data_stream.h"
#include "files/settings_files.h"
#include "fuzz/mesh_fuzz_support.h"
#include "gfx3d/mesh_files.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  fuzz::silenceRuntimeLog();
  std::vector<uint8_t> block(data, data + size);
  block.push_back(0);
  StringValue name = memoryName(block.data(), static_cast<uint32_t>(size));
  SceneDescription scene;
  {
    SettingsFile settings;
    settings.loadSettings(name.text());
    describeScene(settings, "models/scene.ddd", scene);
    settings.modified = 0;
  }
  if (scene.textures.size() > SCENE_ENTRY_LIMIT || scene.objects.size() > SCENE_ENTRY_LIMIT) __builtin_trap();
  for (const SceneObjectEntry& entry : scene.objects) {
    if (entry.file.length < 7) __builtin_trap();  // the folder prefix is always there
  }
  return 0;
}
