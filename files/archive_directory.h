// The directory of an appended archive read from the carrier's bytes in memory, for the
// packing tool: where each entry lies, and whether the archive is exactly its entries
// and directory and nothing else (what replacing it needs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct ArchiveEntryInfo {
  std::string name;
  int64_t start = 0;  // from the carrier's start
  int32_t storedSize = 0;
};

struct ArchiveDirectory {
  int64_t start = 0;  // the archive's first byte (its directory or its first entry)
  std::vector<ArchiveEntryInfo> entries;
};

enum class ArchiveCheck {
  Readable,     // what the runtime can read: a directory inside the carrier, entries inside too
  Replaceable,  // also: directory and entries that decode fill it, in any order, without gaps
};

// Nothing when the carrier has no trailer (error stays empty) or when the archive does not
// pass check (error says why).
std::optional<ArchiveDirectory> readArchiveDirectory(const uint8_t* carrier, std::size_t size,
                                                     ArchiveCheck check, std::string& error);

// The 32-bit little-endian word at bytes[0..3].
int32_t archiveWord(const uint8_t* bytes);

}  // namespace vantrel
