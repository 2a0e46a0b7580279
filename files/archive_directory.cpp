// Reading an appended archive's whole directory from carrier bytes held in memory.
#include "files/archive_directory.h"

#include <algorithm>
#include <cstring>

#include "files/appended_archive.h"
#include "transforms/pack_codec.h"

namespace vantrel {

int32_t archiveWord(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}

std::optional<ArchiveDirectory> readArchiveDirectory(const uint8_t* carrier, std::size_t carrierSize,
                                                     ArchiveCheck check, std::string& error) {
  error.clear();
  const int64_t size = static_cast<int64_t>(carrierSize);
  if (!carrier || size < ARCHIVE_TRAILER_SIZE ||
      std::memcmp(carrier + size - ARCHIVE_TRAILER_SIZE, ARCHIVE_MAGIC, 3) != 0)
    return std::nullopt;
  const int32_t directory = archiveWord(carrier + size - ARCHIVE_TRAILER_SIZE + 3);
  const bool fromEnd = directory < 0;
  int64_t at = fromEnd ? size + directory : directory;
  if (at < 0 || at > size - ARCHIVE_TRAILER_SIZE) {
    error = "the archive's directory offset lies outside the carrier";
    return std::nullopt;
  }
  const int64_t directoryStart = at;
  ArchiveDirectory archive;
  archive.start = at;
  const int64_t directoryEnd = size - ARCHIVE_TRAILER_SIZE;
  for (;;) {
    if (at >= directoryEnd) {
      error = "the archive's directory runs into its trailer";
      return std::nullopt;
    }
    const int length = carrier[at++];
    if (length == 0) break;
    if (at + length + 8 > directoryEnd) {
      error = "the archive's directory is cut short";
      return std::nullopt;
    }
    ArchiveEntryInfo entry;
    entry.name.assign(reinterpret_cast<const char*>(carrier + at), static_cast<std::size_t>(length));
    at += length;
    const int32_t offset = archiveWord(carrier + at);
    entry.storedSize = archiveWord(carrier + at + 4);
    at += 8;
    entry.start = fromEnd ? size + offset : offset;
    if (entry.storedSize < 0 || entry.start < 0 || entry.start + entry.storedSize > size) {
      error = "entry \"" + entry.name + "\" lies outside the carrier";
      return std::nullopt;
    }
    if (entry.start < archive.start) archive.start = entry.start;
    archive.entries.push_back(std::move(entry));
  }
  if (check == ArchiveCheck::Readable) return archive;
  // Replacing the archive cuts the carrier where it starts, so everything from there to the
  // directory must verifiably be the old entries: each one a whole stored entry, one after
  // the other without gaps or overlaps. A directory that names the program's own bytes (an
  // offset of 0, say) would otherwise cut the program away.
  std::vector<const ArchiveEntryInfo*> byStart;
  for (const ArchiveEntryInfo& entry : archive.entries) byStart.push_back(&entry);
  std::sort(byStart.begin(), byStart.end(),
            [](const ArchiveEntryInfo* a, const ArchiveEntryInfo* b) { return a->start < b->start; });
  int64_t next = archive.start;
  for (const ArchiveEntryInfo* entry : byStart) {
    if (entry->start != next) {
      error = "entry \"" + entry->name + "\" does not follow the entry before it";
      return std::nullopt;
    }
    PackCodec codec;
    const int32_t decoded = entry->storedSize >= PackCodec::HEADER_SIZE
                                ? codec.decodeEntry(carrier + entry->start, entry->storedSize)
                                : -1;
    if (decoded < 0 || decoded != archiveWord(carrier + entry->start)) {
      error = "entry \"" + entry->name + "\" is not a stored entry";
      return std::nullopt;
    }
    next = entry->start + entry->storedSize;
  }
  if (next != directoryStart) {
    error = "the archive's entries do not end where its directory starts";
    return std::nullopt;
  }
  return archive;
}

}  // namespace vantrel
