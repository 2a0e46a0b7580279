// The named-function table, pause callbacks and lazily bound library functions.
#include "core/named_functions.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/library.h"

namespace vantrel {

namespace {

// Set by setNamedFunctionTable and walked until the first entry whose function is null; while it
// is null, every lookup fails and callByName reports the miss.
const NamedFunction* functionTable = nullptr;
// autoPause starts on, and paused can only become true while autoPause is on.
bool autoPause = true;
bool paused = false;

struct PendingDeclaration {
  std::string library;
  std::string entry;
  // declareFunction writes null here, and only bindDeclarations fills it; a failed binding leaves
  // it null.
  void** slot;
};

// Loaded modules and their lower-cased names, kept in the same order.
struct DeclareRegistry {
  // modules and moduleNames grow together, so index i of each describes the same library; only
  // libraries that loaded are recorded.
  std::vector<platform::LibraryHandle> modules;
  std::vector<std::string> moduleNames;
  std::vector<PendingDeclaration> pending;
  DeclareRegistry() {
    modules.reserve(512);
    moduleNames.reserve(512);
    pending.reserve(512);
  }
  // Frees every recorded library when the static registry is destroyed at exit.
  ~DeclareRegistry() {
    for (platform::LibraryHandle module : modules) platform::freeLibrary(module);
  }
};

DeclareRegistry& registry() {
  static DeclareRegistry instance;
  return instance;
}

void reportDeclareFailure(const char* what, const std::string& name) {
  std::string line = std::string(what) + name + "\n";
  debugOutput(line.c_str());
  appendToLog(line.c_str());
}

// Names are matched lower-cased, so "Lib.dll" and "lib.DLL" share one handle. A library that fails
// to load is not recorded, so each declaration that names it tries to load it again and reports
// again.
void bindDeclaration(const PendingDeclaration& declaration) {
  DeclareRegistry& known = registry();
  std::string lowered = declaration.library;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  platform::LibraryHandle module = nullptr;
  for (std::size_t i = 0; i < known.moduleNames.size(); ++i) {
    if (known.moduleNames[i] == lowered) {
      module = known.modules[i];
      break;
    }
  }
  if (!module) {
    module = platform::loadLibrary(declaration.library.c_str());
    if (module) {
      known.modules.push_back(module);
      known.moduleNames.push_back(lowered);
    }
  }
  if (!module) {
    reportDeclareFailure("DECLARE module not found: ", lowered);
    return;
  }
  *declaration.slot = platform::findLibraryEntry(module, declaration.entry.c_str());
  if (!*declaration.slot) reportDeclareFailure("DECLARE entry not found: ", declaration.entry);
}

}  // namespace

void setNamedFunctionTable(const NamedFunction* table) { functionTable = table; }

NamedFunctionPointer lookupFunction(const char* name) {
  // Linear scan with a case-sensitive exact match; the first matching entry wins, and entries with
  // a null name are skipped.
  if (!functionTable || !name) return nullptr;
  for (const NamedFunction* entry = functionTable; entry->function; ++entry) {
    if (entry->name && std::strcmp(entry->name, name) == 0) return entry->function;
  }
  return nullptr;
}

// Returns 1 when a function was found and called (its own result is dropped), otherwise 0. Only
// the two names tested below fail silently; any other miss is reported to the debugger.
int callByName(const char* name) {
  NamedFunctionPointer function = lookupFunction(name);
  if (function) {
    function();
    return 1;
  }
  if (!name || (std::strcmp(name, "QZR_ON_QUIT") != 0 && std::strcmp(name, "QZR_WIN32_MSG") != 0)) {
    std::string line = std::string("CALLBYNAME \"") + (name ? name : "") + "\" *** failed ***\n";
    debugOutput(line.c_str());
  }
  return 0;
}

bool isPaused() { return paused; }
bool isAutoPause() { return autoPause; }

// With autoPause off, any flag means "not paused". The callback fires only on a real change, so
// repeated calls with the same flag call nothing.
void setPaused(int flag) {
  bool wanted = autoPause && flag != 0;
  if (wanted == paused) return;
  paused = wanted;
  callByName(paused ? "QZR_ON_PAUSE" : "QZR_ON_RESUME");
}

// Turning autoPause off while paused resumes at once and fires the resume callback.
void setAutoPause(int flag) {
  autoPause = flag != 0;
  if (!autoPause && paused) {
    paused = false;
    callByName("QZR_ON_RESUME");
  }
}

// A null slot is ignored, and a null library or entry becomes an empty name.
void declareFunction(const char* library, const char* entry, void** slot) {
  if (!slot) return;
  *slot = nullptr;
  registry().pending.push_back({library ? library : "", entry ? entry : "", slot});
}

// Binds in declaration order and then empties the list, so a second call does nothing until more
// declarations arrive; the log line is written only when something is pending.
void bindDeclarations() {
  DeclareRegistry& known = registry();
  if (known.pending.empty()) return;
  appendToLog("Delay load DLLs\n");
  for (const PendingDeclaration& declaration : known.pending) bindDeclaration(declaration);
  known.pending.clear();
}

}  // namespace vantrel
