// DataStream over platform files and memory blocks, line reads in 64-byte pieces, and the
// "mem://" names of memory blocks.
#include "files/data_stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace vantrel {

namespace {

constexpr int32_t LINE_PIECE = 64;
constexpr int32_t READ_AHEAD_SIZE = 64 * 1024;
constexpr int64_t MAX_POSITION = std::numeric_limits<int32_t>::max();
constexpr std::size_t MEMORY_NAME_SIZE_AT = 6;
constexpr std::size_t MEMORY_NAME_DOT_AT = 14;
constexpr std::size_t MEMORY_NAME_ADDRESS_AT = 15;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading blanks, then at least one and at most maxDigits hex digits; end points past them.
bool parseHex(const char* text, int maxDigits, uint64_t& value, const char*& end) {
  while (*text == ' ') ++text;
  value = 0;
  int digits = 0;
  for (int digit; (digit = hexDigit(*text)) >= 0; ++text) {
    if (++digits > maxDigits) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  end = text;
  return digits > 0;
}

// The blocks memory names may designate, by start address. A program's block has no owner
// here; a runtime block is shared with every stream that opened it.
struct NamedBlock {
  uint32_t size = 0;
  std::shared_ptr<const uint8_t[]> owner;
};

std::mutex namedBlocksLock;
std::map<uintptr_t, NamedBlock>& namedBlocks() {
  static std::map<uintptr_t, NamedBlock> blocks;
  return blocks;
}

StringValue formatMemoryName(const void* block, uint32_t size) {
  char name[48];
  std::snprintf(name, sizeof name, "mem://%8" PRIx32 ".%8" PRIxPTR, size,
                reinterpret_cast<uintptr_t>(block));
  return StringValue(name);
}

void nameBlock(const void* block, uint32_t size, std::shared_ptr<const uint8_t[]> owner) {
  std::lock_guard<std::mutex> hold(namedBlocksLock);
  NamedBlock& named = namedBlocks()[reinterpret_cast<uintptr_t>(block)];
  named.size = size;
  named.owner = std::move(owner);
}

// The named block at exactly this address holding at least size bytes.
bool findNamedBlock(const uint8_t* block, uint32_t size, std::shared_ptr<const uint8_t[]>& owner) {
  std::lock_guard<std::mutex> hold(namedBlocksLock);
  auto found = namedBlocks().find(reinterpret_cast<uintptr_t>(block));
  if (found == namedBlocks().end() || size > found->second.size) return false;
  owner = found->second.owner;
  return true;
}

// The index of the first line feed or zero byte in bytes[0, n), or n: one pass instead of a
// search for each, eight bytes at a time (a zero byte in a word x shows as the lowest set high
// bit of (x - 0x01..) & ~x & 0x80..).
int32_t firstFeedOrZero(const uint8_t* bytes, int32_t n) {
  int32_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  constexpr uint64_t FEEDS = 0x0A0A0A0A0A0A0A0Aull;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const uint64_t feeds = word ^ FEEDS;
    const uint64_t hits = ((word - ONES) & ~word & HIGHS) | ((feeds - ONES) & ~feeds & HIGHS);
    if (hits) return i + (__builtin_ctzll(hits) >> 3);
  }
#endif
  for (; i < n; ++i)
    if (bytes[i] == '\n' || bytes[i] == 0) return i;
  return n;
}

}  // namespace

DataStream::DataStream(DataStream&& other) noexcept
    : file(other.file), memory(other.memory), size(other.size), position(other.position),
      readAhead_(std::move(other.readAhead_)), memoryOwner_(std::move(other.memoryOwner_)) {
  other.file = platform::NO_FILE;
  other.memory = nullptr;
  other.size = other.position = 0;
}

DataStream& DataStream::operator=(DataStream&& other) noexcept {
  if (this != &other) {
    close();
    file = other.file;
    memory = other.memory;
    size = other.size;
    position = other.position;
    readAhead_ = std::move(other.readAhead_);
    memoryOwner_ = std::move(other.memoryOwner_);
    other.file = platform::NO_FILE;
    other.memory = nullptr;
    other.size = other.position = 0;
  }
  return *this;
}

bool DataStream::openRead(const char* name) {
  close();
  if (!name || !*name) return false;
  if (isMemoryName(name)) {
    const uint8_t* block = nullptr;
    uint32_t blockSize = 0;
    if (!parseMemoryName(name, &block, &blockSize) || blockSize > MAX_POSITION ||
        !findNamedBlock(block, blockSize, memoryOwner_))
      return false;
    memory = block;
    size = static_cast<int32_t>(blockSize);
    return true;
  }
  file = platform::openFileForReading(name);
  if (file == platform::NO_FILE) return false;
  long fileSize = platform::fileSize(file);
  if (fileSize < 0 || fileSize > MAX_POSITION) {
    close();
    return false;
  }
  size = static_cast<int32_t>(fileSize);
  if (!readAhead_) readAhead_ = std::make_unique<ReadAhead>();
  if (!readAhead_->bytes) readAhead_->bytes = std::make_unique<uint8_t[]>(READ_AHEAD_SIZE);
  readAhead_->start = 0;
  readAhead_->length = 0;
  readAhead_->filePointer = 0;
  readAhead_->active = true;
  return true;
}

long DataStream::fileRead(void* destination, int32_t n) {
  if (!readAhead_ || !readAhead_->active) return platform::readFile(file, destination, static_cast<std::size_t>(n));
  ReadAhead& ahead = *readAhead_;
  uint8_t* out = static_cast<uint8_t*>(destination);
  long delivered = 0;
  while (n > 0) {
    const int64_t offset = ahead.filePointer - ahead.start;
    if (offset >= 0 && offset < ahead.length) {
      const int32_t take = static_cast<int32_t>(n < ahead.length - offset ? n : ahead.length - offset);
      std::memcpy(out, ahead.bytes.get() + offset, static_cast<std::size_t>(take));
      out += take;
      n -= take;
      delivered += take;
      ahead.filePointer += take;
      continue;
    }
    if (n >= READ_AHEAD_SIZE) {
      long got = platform::readFileAt(file, out, static_cast<std::size_t>(n), static_cast<long>(ahead.filePointer));
      if (got < 0) return delivered ? delivered : -1;
      ahead.filePointer += got;
      return delivered + got;
    }
    long got = platform::readFileAt(file, ahead.bytes.get(), READ_AHEAD_SIZE, static_cast<long>(ahead.filePointer));
    if (got < 0) return delivered ? delivered : -1;
    ahead.start = ahead.filePointer;
    ahead.length = static_cast<int32_t>(got);
    if (got == 0) break;
  }
  return delivered;
}

int64_t DataStream::fileSeek(int64_t offset, platform::SeekOrigin origin) {
  if (!readAhead_ || !readAhead_->active) return platform::seekFile(file, static_cast<long>(offset), origin);
  int64_t base = 0;
  if (origin == platform::SeekOrigin::Current) {
    base = readAhead_->filePointer;
  } else if (origin == platform::SeekOrigin::End) {
    long fileSize = platform::fileSize(file);
    if (fileSize < 0) return -1;
    base = fileSize;
  }
  if (base + offset < 0) return -1;
  readAhead_->filePointer = base + offset;
  return readAhead_->filePointer;
}

namespace {

// Clears the way for a new file: an empty folder is removed, a regular file or a symbolic
// link (the link itself) deleted. Anything else - a FIFO, a device node - is never removed
// and refuses the write.
bool clearForWriting(const char* name) {
  switch (platform::entryKind(name)) {
    case platform::EntryKind::Folder: platform::removeFolder(name); return true;
    case platform::EntryKind::RegularFile:
    case platform::EntryKind::Link: platform::deleteFile(name); return true;
    case platform::EntryKind::Missing: return true;
    case platform::EntryKind::Other: return false;
  }
  return false;
}

}  // namespace

bool DataStream::openWrite(const char* name) {
  close();
  if (!name || !*name || isMemoryName(name) || !clearForWriting(name)) return false;
  file = platform::createFileForWriting(name);
  return file != platform::NO_FILE;
}

bool DataStream::openWriteNew(const char* name) {
  close();
  if (!name || !*name || isMemoryName(name) || !clearForWriting(name)) return false;
  file = platform::createNewFile(name);
  return file != platform::NO_FILE;
}

bool DataStream::openAppend(const char* name) {
  close();
  if (!name || !*name || isMemoryName(name)) return false;
  file = platform::openFileForAppending(name);
  return file != platform::NO_FILE;
}

bool DataStream::readBytes(void* destination, int32_t n) {
  if (n < 0) return false;
  if (file != platform::NO_FILE) {
    int64_t next = int64_t(position) + n;
    if (next > MAX_POSITION) return false;
    position = static_cast<int32_t>(next);
    return fileRead(destination, n) == n;
  }
  if (!memory || position < 0 || position > size) return false;
  if (int64_t(position) + n > size) n = size - position;
  if (n > 0) std::memcpy(destination, memory + position, static_cast<std::size_t>(n));
  position += n;
  return true;
}

bool DataStream::writeBytes(const void* source, int32_t n) {
  if (n == 0) return true;
  if (n < 0 || file == platform::NO_FILE) return false;
  return platform::writeFile(file, source, static_cast<std::size_t>(n)) == n;
}

bool DataStream::readLine(char* buffer, int32_t limit, int32_t* textLength) {
  if (!buffer || limit <= 0) return false;
  buffer[0] = 0;
  if (file != platform::NO_FILE && readAhead_ && readAhead_->active)
    return readLineFromWindow(buffer, limit, textLength);
  if (!readLinePieces(buffer, limit)) return false;
  if (textLength) *textLength = static_cast<int32_t>(std::strlen(buffer));
  return true;
}

bool DataStream::readLinePieces(char* buffer, int32_t limit) {
  if (memory) {
    if (position < 0 || position >= size) return false;
    const int32_t available = size - position < limit ? size - position : limit;
    const uint8_t* from = memory + position;
    const void* lineFeed = std::memchr(from, '\n', static_cast<std::size_t>(available));
    const int32_t count =
        lineFeed ? static_cast<int32_t>(static_cast<const uint8_t*>(lineFeed) - from) : available;
    std::memcpy(buffer, from, static_cast<std::size_t>(count));
    buffer[count] = 0;
    if (count > 0 && buffer[count - 1] == '\r') buffer[count - 1] = 0;
    position += lineFeed ? count + 1 : count;
    return true;
  }
  if (file == platform::NO_FILE) return false;

  const int64_t lineStart = position;
  int32_t consumed = 0;
  while (consumed < limit) {
    const int32_t ask = limit - consumed < LINE_PIECE ? limit - consumed : LINE_PIECE;
    char* piece = buffer + consumed;
    long got = fileRead(piece, ask);
    if (got <= 0) {
      *piece = 0;
      // The file ended right after a full piece: the bytes read so far are its last line.
      // (Reporting a failure here would lose a last line whose length is a multiple of 64.)
      return got == 0 && consumed > 0;
    }
    int32_t pieceLength = static_cast<int32_t>(got);
    // A short piece is the end of the file: a line end is taken to follow its last byte.
    if (pieceLength < ask) piece[pieceLength++] = '\n';
    if (char* lineFeed = static_cast<char*>(std::memchr(piece, '\n', pieceLength))) {
      int64_t after = lineStart + (lineFeed - buffer) + 1;
      if (after > MAX_POSITION) return false;
      // Back to just after the line feed (one past the end when it was assumed), so the
      // next read starts with the next line.
      position = static_cast<int32_t>(after);
      fileSeek(position, platform::SeekOrigin::Start);
      *lineFeed = 0;
      // A '\r' is dropped only when it lies in the same piece as the line feed.
      if (lineFeed > piece && lineFeed[-1] == '\r') lineFeed[-1] = 0;
      return true;
    }
    consumed += pieceLength;
    if (lineStart + consumed > MAX_POSITION) return false;
    position = static_cast<int32_t>(lineStart + consumed);
  }
  buffer[limit] = 0;
  return true;
}

int32_t DataStream::windowAt(int64_t offset, const uint8_t** bytes) {
  ReadAhead& ahead = *readAhead_;
  if (offset < ahead.start || offset >= ahead.start + ahead.length) {
    long got = platform::readFileAt(file, ahead.bytes.get(), READ_AHEAD_SIZE, static_cast<long>(offset));
    if (got < 0) return -1;
    ahead.start = offset;
    ahead.length = static_cast<int32_t>(got);
    if (got == 0) return 0;
  }
  *bytes = ahead.bytes.get() + (offset - ahead.start);
  return static_cast<int32_t>(ahead.start + ahead.length - offset);
}

// The same lines as the piece-by-piece loop above, found straight in the read-ahead window:
// the 64-byte pieces are counted from the line's start, so a piece boundary lies at every
// multiple of 64. A line feed on a boundary keeps the '\r' before it; bytes that run to the
// end of the file without a line feed end in an assumed one unless they fill whole pieces.
bool DataStream::readLineFromWindow(char* buffer, int32_t limit, int32_t* textLength) {
  const int64_t lineStart = position;
  int32_t count = 0;
  int32_t firstZero = -1;  // within the line, where its text ends early
  bool lineFeed = false;
  bool atEnd = false;
  while (count < limit) {
    const uint8_t* bytes = nullptr;
    const int32_t available = windowAt(lineStart + count, &bytes);
    if (available < 0) return false;
    if (available == 0) {
      atEnd = true;
      break;
    }
    const int32_t take = available < limit - count ? available : limit - count;
    int32_t stop = firstFeedOrZero(bytes, take);
    if (stop < take && bytes[stop] == 0) {
      if (firstZero < 0) firstZero = count + stop;
      const void* feed = std::memchr(bytes + stop, '\n', static_cast<std::size_t>(take - stop));
      stop = feed ? static_cast<int32_t>(static_cast<const uint8_t*>(feed) - bytes) : take;
    }
    std::memcpy(buffer + count, bytes, static_cast<std::size_t>(stop));
    count += stop;
    if (stop < take) {
      lineFeed = true;
      break;
    }
  }
  int64_t next = lineStart + count;
  if (lineFeed || (atEnd && count % LINE_PIECE != 0)) {
    next += 1;  // past the line feed, or past the one assumed after a short last piece
    if (count % LINE_PIECE != 0 && buffer[count - 1] == '\r') --count;
  } else if (atEnd && count == 0) {
    buffer[0] = 0;
    return false;
  }
  if (next > MAX_POSITION) return false;
  buffer[count] = 0;
  position = static_cast<int32_t>(next);
  readAhead_->filePointer = next;
  if (textLength) *textLength = firstZero >= 0 && firstZero < count ? firstZero : count;
  return true;
}

bool DataStream::seekTo(int32_t offset, bool fromEnd) {
  if (!isOpen()) return false;
  const int64_t target = fromEnd ? int64_t(size) + offset : int64_t(offset);
  if (target > MAX_POSITION) return false;
  if (file != platform::NO_FILE) {
    if (fileSeek(offset, fromEnd ? platform::SeekOrigin::End : platform::SeekOrigin::Start) < 0)
      return false;
  } else if (target < 0) {
    return false;
  }
  position = static_cast<int32_t>(target);
  return true;
}

bool DataStream::seekBy(int32_t distance) {
  if (!isOpen()) return false;
  const int64_t target = int64_t(position) + distance;
  if (target < std::numeric_limits<int32_t>::min() || target > MAX_POSITION) return false;
  if (file != platform::NO_FILE) {
    if (fileSeek(distance, platform::SeekOrigin::Current) < 0) return false;
  } else if (target < 0) {
    return false;
  }
  position = static_cast<int32_t>(target);
  return true;
}

int32_t DataStream::streamSize() {
  if (file != platform::NO_FILE) {
    long fileSize = platform::fileSize(file);
    if (fileSize < 0) return 0;
    return fileSize > MAX_POSITION ? static_cast<int32_t>(MAX_POSITION)
                                   : static_cast<int32_t>(fileSize);
  }
  return memory ? size : 0;
}

void DataStream::close() {
  if (file != platform::NO_FILE) platform::closeFile(file);
  if (readAhead_) readAhead_->active = false;
  file = platform::NO_FILE;
  memory = nullptr;
  memoryOwner_.reset();
  size = 0;
  position = 0;
}

StringValue memoryName(const void* block, uint32_t size) {
  nameBlock(block, size, nullptr);
  return formatMemoryName(block, size);
}

StringValue nameSharedBlock(std::shared_ptr<const uint8_t[]> block, uint32_t size) {
  const void* start = block.get();
  nameBlock(start, size, std::move(block));
  return formatMemoryName(start, size);
}

void forgetMemoryName(const void* block) {
  std::shared_ptr<const uint8_t[]> owner;  // released outside the lock
  std::lock_guard<std::mutex> hold(namedBlocksLock);
  auto found = namedBlocks().find(reinterpret_cast<uintptr_t>(block));
  if (found == namedBlocks().end()) return;
  owner = std::move(found->second.owner);
  namedBlocks().erase(found);
}

bool isMemoryName(const char* name) { return name && std::strncmp(name, "mem://", 6) == 0; }

bool parseMemoryName(const char* name, const uint8_t** block, uint32_t* size) {
  if (!isMemoryName(name) || std::strlen(name) <= MEMORY_NAME_ADDRESS_AT) return false;
  uint64_t blockSize = 0;
  uint64_t address = 0;
  const char* end = nullptr;
  if (!parseHex(name + MEMORY_NAME_SIZE_AT, 8, blockSize, end) ||
      end != name + MEMORY_NAME_DOT_AT || *end != '.')
    return false;
  if (!parseHex(name + MEMORY_NAME_ADDRESS_AT, 2 * sizeof(uintptr_t), address, end) || address == 0)
    return false;
  if (block) *block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
  if (size) *size = static_cast<uint32_t>(blockSize);
  return true;
}

}  // namespace vantrel
