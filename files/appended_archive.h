// The archive of data files appended to a carrier file (normally the executable) and the
// lookup every loader goes through: disk first, then the archive, as memory or a temp file.
#pragma once

#include <cstdint>
#include <memory>

namespace vantrel {

struct AppendedArchive {
  uint8_t enabled = 1;        // 0 once the carrier proved missing or without an archive
  char archivePath[1024] = {};  // the carrier; may itself be a memory name
  char tempFile[1027] = {};     // extracted by the last lookup, empty if none
  // Decoded by the last lookup, behind a memory name; streams that opened the name share it.
  std::shared_ptr<const uint8_t[]> block;
};

// The two process-wide instances: null before createArchives and after releaseArchives.
AppendedArchive* mainArchive();   // loaders, keeping entries in memory
AppendedArchive* mediaArchive();  // the media player, which needs real files
void createArchives();
// Re-enables both instances, drops what their last lookups handed out, and points them at
// new carriers.
void setArchiveFiles(const char* mainPath, const char* mediaPath);
void releaseArchives();

// Resolves requestedName into outName (a buffer of at least 1024 bytes): 1 when outName names
// something readable (the disk file, a memory name or an extracted temp file), 0 when not
// found. What a lookup hands out stays valid until the next lookup on the same instance (a
// stream already open on a memory name keeps its block). A null archive checks the disk only.
// A name that does not fit the 1024-byte buffer is not found.
int resolveFileName(AppendedArchive* archive, const char* requestedName, char* outName,
                    bool keepInMemory);

// Archive layout constants, shared with the packing tool.
constexpr uint8_t ARCHIVE_MAGIC[3] = {'s', 'b', 'X'};
constexpr int32_t ARCHIVE_TRAILER_SIZE = 7;
constexpr int32_t ARCHIVE_MAX_NAME_LENGTH = 255;

}  // namespace vantrel
