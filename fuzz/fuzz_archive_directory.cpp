// Fuzz target: arbitrary carrier bytes through the packing tool's reading of an archive's
// whole directory, in both checks. Whatever comes back lies inside the carrier, and an
// archive fit for replacing is also readable with the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/archive_directory.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto readable = readArchiveDirectory(data, size, ArchiveCheck::Readable, error);
  if (readable) {
    if (readable->start < 0 || readable->start > static_cast<int64_t>(size)) std::abort();
    for (const ArchiveEntryInfo& entry : readable->entries) {
      if (entry.name.empty() || entry.name.size() > 255) std::abort();
      if (entry.start < readable->start || entry.storedSize < 0 ||
          entry.start + entry.storedSize > static_cast<int64_t>(size))
        std::abort();
    }
  }
  auto replaceable = readArchiveDirectory(data, size, ArchiveCheck::Replaceable, error);
  if (replaceable) {
    if (!readable || replaceable->entries.size() != readable->entries.size() ||
        replaceable->start != readable->start)
      std::abort();
    int64_t stored = 0;
    for (const ArchiveEntryInfo& entry : replaceable->entries) stored += entry.storedSize;
    // The entries and the directory fill the archive without overlap.
    if (stored > static_cast<int64_t>(size) - replaceable->start) std::abort();
  }
  return 0;
}
