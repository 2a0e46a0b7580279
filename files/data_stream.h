// DataStream: the one reader/writer every loader uses, over an OS file or a block of process
// memory, plus the "mem://" names that designate such blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/string_value.h"
#include "platform/files.h"

namespace vantrel {

// At most one of file and memory is set; the stream is open while either is. A memory block
// that the runtime allocated (an archive entry) is shared by the stream for as long as the
// stream holds it, so it outlives the lookup that named it; a program's own block stays the
// program's. The destructor closes an open file.
class DataStream {
 public:
  platform::FileHandle file = platform::NO_FILE;
  const uint8_t* memory = nullptr;
  int32_t size = 0;      // file size (read mode) or block size; 0 otherwise
  int32_t position = 0;  // moved by reads and seeks only

  DataStream() noexcept = default;
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;
  DataStream(DataStream&& other) noexcept;
  DataStream& operator=(DataStream&& other) noexcept;
  ~DataStream() { close(); }

  // A memory name opens its block without any OS call when the block is named and alive
  // (see memoryName); other names open an existing regular file.
  bool openRead(const char* name);
  // Removes what exists under the name (an empty folder, a file or a symbolic link; never a
  // FIFO or a device node, which fail the open) and creates the file anew. Memory names fail.
  bool openWrite(const char* name);
  // openWrite for a name in a shared folder: the file must be created by this call, so a
  // file or link another user left there (which cannot be removed) fails the open instead
  // of being written through.
  bool openWriteNew(const char* name);
  // Opens or creates the file and writes at its end. Memory names fail.
  bool openAppend(const char* name);

  // File: exactly n bytes or false. Memory: as many of the n bytes as the block still holds
  // (possibly none); false only when position lies outside the block.
  bool readBytes(void* destination, int32_t n);
  // Files only; n = 0 writes nothing and succeeds.
  bool writeBytes(const void* source, int32_t n);
  // One line of at most limit bytes into buffer, which must hold limit + 1 bytes: the line
  // ends at '\n' (a '\r' before it is dropped) and is always zero-terminated. textLength,
  // when given, receives the length of the text up to its first zero byte.
  bool readLine(char* buffer, int32_t limit, int32_t* textLength = nullptr);
  // position = offset, or size + offset when fromEnd. A negative target fails and moves nothing.
  bool seekTo(int32_t offset, bool fromEnd);
  // position += distance, and a file's own pointer moves by distance from where it stands
  // (after writes, which move no position, the two differ). A move before the start of the
  // file or block fails and moves nothing.
  bool seekBy(int32_t distance);
  // The OS size of an open file, the block size of a memory block, 0 when closed.
  int32_t streamSize();
  void close();
  bool isOpen() const { return file != platform::NO_FILE || memory != nullptr; }

 private:
  // Files opened for reading are read through a read-ahead window: the stream keeps its own
  // file pointer, so every read and seek gives the bytes and positions that unbuffered OS
  // calls would give, with a system call only when the window runs out. Nobody else can
  // change the file meanwhile as far as the program can tell (files are opened unshared).
  struct ReadAhead {
    std::unique_ptr<uint8_t[]> bytes;
    int64_t start = 0;       // file offset of bytes[0]
    int32_t length = 0;      // valid bytes in the window
    int64_t filePointer = 0; // where the next OS read would start
    bool active = false;     // set while a file is open for reading
  };
  std::unique_ptr<ReadAhead> readAhead_;
  std::shared_ptr<const uint8_t[]> memoryOwner_;  // keeps a runtime-allocated block alive

  long fileRead(void* destination, int32_t n);
  // The window's bytes from offset on (refilled there when it does not hold offset): their
  // count, 0 at the end of the file, -1 on a failed read.
  int32_t windowAt(int64_t offset, const uint8_t** bytes);
  bool readLineFromWindow(char* buffer, int32_t limit, int32_t* textLength);
  bool readLinePieces(char* buffer, int32_t limit);  // memory blocks and files open for writing
  // Moves the file pointer like the OS seek; the new offset or -1.
  int64_t fileSeek(int64_t offset, platform::SeekOrigin origin);
};

static_assert(!std::is_copy_constructible_v<DataStream>);
static_assert(std::is_nothrow_move_constructible_v<DataStream>);

// Memory names are honoured only for blocks named through the runtime that are still named:
// a name whose address is not the start of such a block, or whose size exceeds the block's,
// opens nothing, as a missing file would.

// Names a program's own block of size bytes: "mem://" + size as "%8x" + "." + the address in
// lower-case hexadecimal, at least 8 characters. The block stays named until
// forgetMemoryName(block) or until it is named again with another size; the program keeps
// it alive meanwhile.
StringValue memoryName(const void* block, uint32_t size);
// Ends the name of a program's block (or of a runtime block; streams that already read it
// keep what they share).
void forgetMemoryName(const void* block);
// Names a block the runtime allocated; it stays named until forgetMemoryName, and streams
// opened on it share it.
StringValue nameSharedBlock(std::shared_ptr<const uint8_t[]> block, uint32_t size);
// True when the first 6 bytes are exactly "mem://".
bool isMemoryName(const char* name);
// Size from character 6, address from character 15 up to the first non-hex character (leading
// blanks allowed in both). False for anything that is not a well-formed memory name. Only
// parses: whether the name designates a named block is openRead's question.
bool parseMemoryName(const char* name, const uint8_t** block, uint32_t* size);

}  // namespace vantrel
