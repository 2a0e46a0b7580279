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
  // Replacing the archive cuts the carrier where it starts, so everything from there on must
  // verifiably be the archive: its directory and its entries, each entry a whole stored
  // entry, in any order but one after the other without gaps or overlaps, the last of them
  // reaching the trailer (bytes after the directory, when it comes last, are the archive's
  // too). A directory that names the program's own bytes (an offset of 0, say) would
  // otherwise cut the program away.
  struct Piece {
    int64_t start;
    int64_t end;
    const ArchiveEntryInfo* entry;  // null for the directory
  };
  std::vector<Piece> pieces;
  for (const ArchiveEntryInfo& entry : archive.entries)
    pieces.push_back({entry.start, entry.start + entry.storedSize, &entry});
  pieces.push_back({directoryStart, at, nullptr});
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });
  int64_t next = archive.start;
  for (const Piece& piece : pieces) {
    const std::string what = piece.entry ? "entry \"" + piece.entry->name + "\"" : "the archive's directory";
    if (piece.start != next) {
      error = what + " does not follow what comes before it";
      return std::nullopt;
    }
    if (piece.entry) {
      PackCodec codec;
      const int32_t decoded = piece.entry->storedSize >= PackCodec::HEADER_SIZE
                                  ? codec.decodeEntry(carrier + piece.start, piece.entry->storedSize)
                                  : -1;
      if (decoded < 0 || decoded != archiveWord(carrier + piece.start)) {
        error = what + " is not a stored entry";
        return std::nullopt;
      }
    }
    next = piece.end;
  }
  if (pieces.back().entry && next != directoryEnd) {
    error = "the archive's last entry does not reach its trailer";
    return std::nullopt;
  }
  return archive;
}

}  // namespace vantrel
