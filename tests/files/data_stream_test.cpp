// DataStream over files and memory blocks: memory names, line reads with their piece and
// limit rules, reads past the end, and the open modes.
#include "files/data_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TemporaryFolder;
using test::writeWholeFile;

TEST(MemoryName, FormatsSizeAndAddressInFieldsOfEight) {
  StringValue name = memoryName(reinterpret_cast<const void*>(uintptr_t{0xA1B2C0}), 300);
  EXPECT_STREQ(name.text(), "mem://     12c.  a1b2c0");
  EXPECT_EQ(name.length, 23u);
  // A sixteen-digit address overflows its field of eight instead of being cut, so this name is 6 +
  // 8 + 1 + 16 = 31 characters.
  if (sizeof(uintptr_t) == 8) {
    StringValue wide = memoryName(reinterpret_cast<const void*>(uintptr_t{0x7ffd12345678abcd}), 0x10);
    EXPECT_STREQ(wide.text(), "mem://      10.7ffd12345678abcd") << "a 64-bit address takes more digits";
    forgetMemoryName(reinterpret_cast<const void*>(uintptr_t{0x7ffd12345678abcd}));
  }
  // Naming registers an address, so each made-up address named here is forgotten before the test
  // ends.
  forgetMemoryName(reinterpret_cast<const void*>(uintptr_t{0xA1B2C0}));
}

// A memory name used to be trusted whatever it pointed at: an arbitrary read (or a crash) for
// a name from a settings file or the network. Only named blocks of at least the named size
// open, and only until their name is forgotten.
TEST(MemoryName, OpensOnlyBlocksNamedThroughTheRuntimeWhileNamed) {
  // Only this block gets a name; the next one is real memory that is never named.
  const uint8_t block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  const uint8_t unnamed[8] = {};
  char handMade[64];
  // Builds a name with the same fields memoryName prints but for a block nothing named, so only
  // the missing registration can make openRead refuse it.
  std::snprintf(handMade, sizeof handMade, "mem://%8x.%8llx", 8u,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(unnamed)));
  DataStream stream;
  // A well-formed name is not enough: this one parses, yet no block was named at its address.
  EXPECT_FALSE(stream.openRead("mem://     100.    1000")) << "an address nothing was named at";
  EXPECT_FALSE(stream.openRead(handMade)) << "a real address that was never named";

  const StringValue name = memoryName(block, 8);
  ASSERT_TRUE(stream.openRead(name.text()));
  EXPECT_EQ(stream.size, 8);
  // Hand-built names for the named block: size 4 lies within its 8 bytes and opens, size 9 goes
  // past them, and block + 1 is refused because only the named start address counts.
  std::snprintf(handMade, sizeof handMade, "mem://%8x.%8llx", 4u,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  EXPECT_TRUE(stream.openRead(handMade)) << "a size within the block";
  std::snprintf(handMade, sizeof handMade, "mem://%8x.%8llx", 9u,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  EXPECT_FALSE(stream.openRead(handMade)) << "a size beyond the block";
  std::snprintf(handMade, sizeof handMade, "mem://%8x.%8llx", 4u,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block + 1)));
  EXPECT_FALSE(stream.openRead(handMade)) << "an address inside the block is not its start";

  // The stream is opened before the name is forgotten; forgetting stops later opens but leaves
  // this stream reading its bytes.
  ASSERT_TRUE(stream.openRead(name.text()));
  forgetMemoryName(block);
  char bytes[8] = {};
  EXPECT_TRUE(stream.readBytes(bytes, 8)) << "a stream already open keeps reading";
  EXPECT_EQ(std::string(bytes, 8), "abcdefgh");
  EXPECT_FALSE(stream.openRead(name.text())) << "a forgotten name opens nothing";
}

TEST(MemoryName, ParsesWhatItFormatsAndRejectsTheRest) {
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  StringValue name = memoryName(block, 5);
  const uint8_t* parsedBlock = nullptr;
  uint32_t parsedSize = 0;
  // Round trip: the parsed pointer and size are the ones the name was built from.
  ASSERT_TRUE(parseMemoryName(name.text(), &parsedBlock, &parsedSize));
  EXPECT_EQ(parsedBlock, block);
  EXPECT_EQ(parsedSize, 5u);
  EXPECT_TRUE(isMemoryName(name.text()));

  // Upper-case hex digits are accepted, the largest 32-bit size parses, and the letters after the
  // address digits do not make the parse fail; the address reads as a1b2c0.
  ASSERT_TRUE(parseMemoryName("mem://ffffffff.  a1B2c0zz", &parsedBlock, &parsedSize));
  EXPECT_EQ(parsedSize, 0xffffffffu);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(parsedBlock), uintptr_t{0xa1b2c0});

  // Rejected in turn: an upper-case prefix, one slash, no dot and address, nothing after the
  // prefix, a dash for the dot, a blank size, a blank address, an address of zero, a non-hex size
  // digit, and seventeen address digits.
  for (const char* bad : {"MEM://     12c.  a1b2c0", "mem:/     12c.  a1b2c0", "mem://     12c", "mem://",
                          "mem://     12c-  a1b2c0", "mem://        .  a1b2c0", "mem://     12c.   ",
                          "mem://     12c.       0", "mem://    x12c.  a1b2c0",
                          "mem://     12c.11112222333344445"}) {
    EXPECT_FALSE(parseMemoryName(bad, &parsedBlock, &parsedSize)) << bad;
  }
  // isMemoryName matches the prefix with its case and answers false for a null pointer.
  EXPECT_FALSE(isMemoryName("Mem://x"));
  EXPECT_FALSE(isMemoryName(nullptr));
}

// One source of bytes read line by line, from a file and from a memory block alike.
struct LineCase {
  // Shown by SCOPED_TRACE so a failure names its case.
  const char* what;
  std::string bytes;
  std::vector<std::string> fileLines;    // then the next read fails
  std::vector<std::string> memoryLines;  // then the next read fails
};

std::vector<LineCase> lineCases() {
  const std::string a63(63, 'a');
  const std::string q128(128, 'q');
  // Lines are read with a limit of 1024 characters. A line of exactly 1024 fills the buffer and
  // leaves its line feed for the next call, which returns an empty line; a line of 1025 gives 1024
  // characters then "m"; a line of 1500 ending in CR LF gives 1024 then 1500 - 1024 = 476
  // characters with the CR dropped. Only where a CR ends a piece does a file keep it while a block
  // drops it.
  return {
      {"CR LF", "ab\r\ncd", {"ab", "cd"}, {"ab", "cd"}},
      {"LF only", "x\ny\n", {"x", "y"}, {"x", "y"}},
      {"empty lines", "\n\n", {"", ""}, {"", ""}},
      {"CR at the end", "ab\r", {"ab"}, {"ab"}},
      // The '\r' is the 64th byte of the first piece, the '\n' the first of the next.
      {"CR at the end of a piece", a63 + "\r\nz", {a63 + "\r", "z"}, {a63, "z"}},
      {"line of 1023", std::string(1023, 'm') + "\nn", {std::string(1023, 'm'), "n"},
       {std::string(1023, 'm'), "n"}},
      {"line of 1024", std::string(1024, 'm') + "\nn", {std::string(1024, 'm'), "", "n"},
       {std::string(1024, 'm'), "", "n"}},
      {"line of 1025", std::string(1025, 'm') + "\n", {std::string(1024, 'm'), "m"},
       {std::string(1024, 'm'), "m"}},
      {"line of 1500", std::string(1500, 'm') + "\r\n", {std::string(1024, 'm'), std::string(476, 'm')},
       {std::string(1024, 'm'), std::string(476, 'm')}},
      // A full last piece is followed by a read of 0 bytes, which ends the last line.
      {"last line without LF of 128", "hello\n" + q128, {"hello", q128}, {"hello", q128}},
      {"last line without LF of 100", "hello\n" + std::string(100, 'q'), {"hello", std::string(100, 'q')},
       {"hello", std::string(100, 'q')}},
  };
}

TEST(ReadLine, FilesAndMemoryBlocksFollowTheLineRules) {
  TemporaryFolder folder;
  for (const LineCase& c : lineCases()) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file, since only one case is read at a time.
    const std::string path = folder.file("lines.txt");
    writeWholeFile(path, c.bytes);
    // Room for the limit of 1024 characters plus the terminating zero.
    char buffer[1025];

    DataStream file;
    ASSERT_TRUE(file.openRead(path.c_str()));
    for (const std::string& expected : c.fileLines) {
      ASSERT_TRUE(file.readLine(buffer, 1024));
      EXPECT_EQ(std::string(buffer), expected);
    }
    EXPECT_FALSE(file.readLine(buffer, 1024)) << "no further line in the file";

    // The same bytes are read straight from the string's storage through a memory name.
    StringValue name = memoryName(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    DataStream memory;
    ASSERT_TRUE(memory.openRead(name.text()));
    for (const std::string& expected : c.memoryLines) {
      ASSERT_TRUE(memory.readLine(buffer, 1024));
      EXPECT_EQ(std::string(buffer), expected);
    }
    EXPECT_FALSE(memory.readLine(buffer, 1024)) << "no further line in the block";
    // A block leaves its position at its size, where a file ending without a line feed stands one
    // past it, as the next test shows.
    EXPECT_EQ(memory.position, memory.size);
  }
}

// Five bytes: "ab" plus its line feed ends at 3, and the line "cd" without a line feed is counted
// as if one followed, giving 6.
TEST(ReadLine, PositionStandsAfterTheLineFeedOrOnePastTheEnd) {
  TemporaryFolder folder;
  const std::string path = folder.file("p.txt");
  writeWholeFile(path, "ab\ncd");
  DataStream stream;
  ASSERT_TRUE(stream.openRead(path.c_str()));
  char buffer[1025];
  ASSERT_TRUE(stream.readLine(buffer, 1024));
  EXPECT_EQ(stream.position, 3);
  ASSERT_TRUE(stream.readLine(buffer, 1024));
  EXPECT_EQ(stream.position, 6) << "the assumed line end lies one past the end";
  // The file pointer moved with the position: a byte read now finds the end.
  ASSERT_TRUE(stream.seekTo(1, false));
  char byte = 0;
  ASSERT_TRUE(stream.readBytes(&byte, 1));
  EXPECT_EQ(byte, 'b');
}

TEST(ReadLine, ShortLimitsCutLinesAndEmptySourcesFail) {
  const std::string bytes = "abcdef\n";
  StringValue name = memoryName(bytes.data(), 7);
  DataStream memory;
  ASSERT_TRUE(memory.openRead(name.text()));
  // Five bytes hold the limit of 4 plus the terminating zero.
  char buffer[5];
  // A limit of 4 cuts "abcdef" after "abcd" and leaves the rest, so the next call returns "ef" and
  // consumes the line feed.
  ASSERT_TRUE(memory.readLine(buffer, 4));
  EXPECT_STREQ(buffer, "abcd");
  ASSERT_TRUE(memory.readLine(buffer, 4));
  EXPECT_STREQ(buffer, "ef");

  TemporaryFolder folder;
  writeWholeFile(folder.file("empty"), "");
  DataStream file;
  ASSERT_TRUE(file.openRead(folder.file("empty").c_str()));
  // An empty file has no line, not one empty line; a stream never opened fails the same way.
  EXPECT_FALSE(file.readLine(buffer, 4));
  DataStream closed;
  EXPECT_FALSE(closed.readLine(buffer, 4));
}

TEST(ReadBytes, MemoryReadsPastTheEndDeliverFewerBytesFileReadsFail) {
  const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  DataStream memory;
  ASSERT_TRUE(memory.openRead(memoryName(block, 6).text()));
  // Two bytes remain, at offsets 4 and 5.
  ASSERT_TRUE(memory.seekTo(4, false));
  uint8_t out[4] = {0, 0, 0, 0};
  // Asking for 4 of the 2 remaining bytes still succeeds for a block; only two are copied and the
  // position stops at 6.
  EXPECT_TRUE(memory.readBytes(out, 4));
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(out[2], 0) << "bytes the block could not fill are left alone";
  EXPECT_EQ(memory.position, 6);
  EXPECT_TRUE(memory.readBytes(out, 4)) << "a read at the end succeeds with nothing";
  EXPECT_EQ(memory.position, 6);
  // Seeking to 7, one past the 6-byte end, is accepted; only the read from there fails.
  ASSERT_TRUE(memory.seekTo(7, false));
  EXPECT_FALSE(memory.readBytes(out, 1)) << "a position past the end fails";
  EXPECT_FALSE(memory.seekTo(-1, false)) << "no position before the start";
  // From the end, -7 lands at 6 - 7 = -1 and is refused like a negative absolute offset, while -2
  // lands at 6 - 2 = 4.
  EXPECT_FALSE(memory.seekTo(-7, true));
  EXPECT_TRUE(memory.seekTo(-2, true));
  EXPECT_EQ(memory.position, 4);
  EXPECT_EQ(memory.streamSize(), 6);

  TemporaryFolder folder;
  writeWholeFile(folder.file("six"), std::string("\1\2\3\4\5\6", 6));
  DataStream file;
  ASSERT_TRUE(file.openRead(folder.file("six").c_str()));
  EXPECT_EQ(file.size, 6);
  ASSERT_TRUE(file.seekTo(-2, true));
  EXPECT_EQ(file.position, 4);
  // At position 4 only 2 of the 4 bytes exist; unlike a block, a file refuses the short read
  // outright.
  EXPECT_FALSE(file.readBytes(out, 4)) << "a short file read fails";
  EXPECT_FALSE(file.seekTo(-1, false));
  EXPECT_EQ(file.streamSize(), 6);
  // Closing resets the position and both sizes to zero.
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.size, 0);
  EXPECT_EQ(file.position, 0);
  EXPECT_EQ(file.streamSize(), 0);
}

TEST(OpenModes, WriteReplacesFilesAndEmptyFoldersAppendExtends) {
  TemporaryFolder folder;
  const std::string path = folder.file("out");
  fs::create_directory(path);
  DataStream stream;
  // An empty folder in the way is removed so the file can take its name.
  ASSERT_TRUE(stream.openWrite(path.c_str())) << "an empty folder of that name is removed";
  EXPECT_TRUE(stream.writeBytes("abc", 3));
  // A zero-length write with a null pointer succeeds without touching the file.
  EXPECT_TRUE(stream.writeBytes(nullptr, 0));
  EXPECT_EQ(stream.position, 0) << "writes do not move the read position";
  stream.close();
  EXPECT_EQ(readWholeFile(path), "abc");

  ASSERT_TRUE(stream.openAppend(path.c_str()));
  EXPECT_TRUE(stream.writeBytes("de", 2));
  stream.close();
  EXPECT_EQ(readWholeFile(path), "abcde");

  // Opening the same path for writing again truncates what the append left.
  ASSERT_TRUE(stream.openWrite(path.c_str()));
  stream.close();
  EXPECT_EQ(readWholeFile(path), "") << "writing starts a fresh file";

  fs::create_directories(folder.file("full/x"));
  // A folder holding anything is neither removed nor opened, for writing or reading; a missing
  // path, an empty name, and memory names for writing or appending fail as well.
  EXPECT_FALSE(stream.openWrite(folder.file("full").c_str())) << "a folder with contents stays";
  EXPECT_FALSE(stream.openRead(folder.file("full").c_str()));
  EXPECT_FALSE(stream.openRead(folder.file("missing").c_str()));
  EXPECT_FALSE(stream.openRead(""));
  EXPECT_FALSE(stream.openWrite("mem://       1.  a1b2c0"));
  EXPECT_FALSE(stream.openAppend("mem://       1.  a1b2c0"));
  EXPECT_FALSE(stream.writeBytes("x", 1)) << "a closed stream takes no writes";

  const uint8_t block[1] = {7};
  ASSERT_TRUE(stream.openRead(memoryName(block, 1).text()));
  // A stream reading a block still refuses writes.
  EXPECT_FALSE(stream.writeBytes("x", 1)) << "memory blocks are never written";
}

TEST(OpenModes, ReadingSpellsNamesWithBackslashesAndAnyCase) {
  TemporaryFolder folder;
  fs::create_directories(folder.file("Media"));
  writeWholeFile(folder.file("Media/Font.PNG"), "png");
  DataStream stream;
  // The file lives at Media/Font.PNG, yet a path with backslash separators in all lower case opens
  // it and reports its 3 bytes.
  ASSERT_TRUE(stream.openRead((folder.path() + "\\media\\font.png").c_str()));
  EXPECT_EQ(stream.size, 3);
}

TEST(DataStreamValue, MovingHandsTheFileOver) {
  TemporaryFolder folder;
  writeWholeFile(folder.file("f"), "xyz");
  DataStream first;
  ASSERT_TRUE(first.openRead(folder.file("f").c_str()));
  // Move construction leaves the source closed and the target owning the open file.
  DataStream second(std::move(first));
  EXPECT_FALSE(first.isOpen());
  EXPECT_TRUE(second.isOpen());
  char bytes[3];
  EXPECT_TRUE(second.readBytes(bytes, 3));
  DataStream third;
  // Move assignment carries the position too: the 3 bytes read through second leave third at 3.
  third = std::move(second);
  EXPECT_EQ(third.position, 3);
  EXPECT_FALSE(second.isOpen());
}

// A file is read through a read-ahead window; over a file several windows long, any mix of
// line reads, binary reads and seeks must give what the same operations give on the same bytes
// in memory (no carriage returns and reads inside the data, where both follow the same rules).
TEST(ReadAhead, AgreesWithAMemoryStreamOverARandomWalk) {
  TemporaryFolder folder;
  std::string bytes;
  // A fixed seed makes every run walk the same steps over the same bytes.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Lines of 0 to 199 lower-case letters, each ending in a line feed, until at least 300000 bytes
  // exist; no CR appears, so both kinds of stream follow the same line rules.
  while (bytes.size() < 300000) {
    std::size_t length = next() % 200;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>('a' + next() % 26));
    bytes.push_back('\n');
  }
  const std::string path = folder.file("walk.txt");
  writeWholeFile(path, bytes);
  DataStream file, memory;
  ASSERT_TRUE(file.openRead(path.c_str()));
  StringValue name = memoryName(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(memory.openRead(name.text()));
  char fileLine[1025], memoryLine[1025];
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    const uint32_t choice = next() % 10;
    if (choice < 6) {
      // Line reads stop short of the final line feed, keeping the walk away from the end, where a
      // file counts a line end one past the size and a block stops at it.
      if (file.position >= file.size - 1) continue;
      ASSERT_EQ(file.readLine(fileLine, 1024), memory.readLine(memoryLine, 1024));
      ASSERT_STREQ(fileLine, memoryLine);
    } else if (choice < 8) {
      const int32_t width = static_cast<int32_t>(1 + next() % 9000);
      // Binary reads must fit inside the data, because past the end a file read fails while a
      // block read succeeds short.
      if (int64_t(file.position) + width > file.size) continue;
      std::string a(static_cast<std::size_t>(width), '\0'), b(static_cast<std::size_t>(width), '\0');
      ASSERT_TRUE(file.readBytes(a.data(), width));
      ASSERT_TRUE(memory.readBytes(b.data(), width));
      ASSERT_EQ(a, b);
    } else {
      const bool fromEnd = choice == 9;
      // Offsets range from 0 to size - 1 in magnitude, so a seek from the start, or a negative one
      // from the end, always lands inside the data.
      const int32_t offset = fromEnd ? -static_cast<int32_t>(next() % bytes.size()) : static_cast<int32_t>(next() % bytes.size());
      ASSERT_TRUE(file.seekTo(offset, fromEnd));
      ASSERT_TRUE(memory.seekTo(offset, fromEnd));
    }
    // Positions are compared after every step, including the ones skipped above.
    ASSERT_EQ(file.position, memory.position);
  }
}

// Files opened for reading find their lines in the read-ahead window; a file opened for
// writing reads them piece by piece. Both must give the same lines and positions on texts
// that put line feeds, carriage returns and file ends at and around every piece boundary.
TEST(DataStreamLines, TheReadAheadPathGivesWhatThePiecePathGives) {
  TemporaryFolder folder;
  const std::string path = folder.file("lines.bin");
  // A fixed seed makes all 300 rounds repeatable.
  std::mt19937 random(12);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 2300);
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 40;
      // About one byte in forty each is LF, CR or a zero byte; the rest are letters from 'a' +
      // pick % 26.
      bytes.push_back(pick == 0 ? '\n' : pick == 1 ? '\r' : pick == 2 ? '\0' : static_cast<char>('a' + pick % 26));
    }
    // Line ends placed right at piece boundaries, and long lines beyond the limit.
    if (round % 3 == 0 && length > 130) bytes[63] = '\r', bytes[64] = '\n', bytes[127] = '\n';
    // Every fifth round ends with 64, 128 or 192 'z' bytes and no line feed, so the last line
    // fills whole pieces.
    if (round % 5 == 0) bytes.append(static_cast<std::size_t>(64 * (1 + round % 3)), 'z');
    SCOPED_TRACE("round " + std::to_string(round));

    DataStream window;
    DataStream pieces;
    // The write stream is read back after seeking to 0, which makes it the piece-by-piece reader.
    ASSERT_TRUE(pieces.openWrite(path.c_str()));
    ASSERT_TRUE(pieces.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(pieces.seekTo(0, false));
    ASSERT_TRUE(window.openRead(path.c_str()));
    for (int line = 0;; ++line) {
      char a[1025];
      char b[1025];
      // Every seventh line takes a limit of 100 instead of 1024, so cuts also fall at offsets
      // other than the usual limit.
      const int32_t limit = line % 7 == 6 ? 100 : 1024;
      // Starting at -1 shows whether a call filled in the length.
      int32_t lengthA = -1;
      int32_t lengthB = -1;
      const bool gotA = window.readLine(a, limit, &lengthA);
      const bool gotB = pieces.readLine(b, limit, &lengthB);
      ASSERT_EQ(gotA, gotB) << "line " << line;
      if (!gotA) break;
      ASSERT_STREQ(a, b) << "line " << line;
      // The third argument receives the length of the text placed in the buffer.
      ASSERT_EQ(lengthA, static_cast<int32_t>(std::strlen(a))) << "line " << line;
      ASSERT_EQ(lengthB, lengthA) << "line " << line;
      ASSERT_EQ(window.position, pieces.position) << "line " << line;
      // Bounds the loop should reads keep succeeding without reaching the end.
      ASSERT_LT(line, 5000);
    }
  }
}

}  // namespace
}  // namespace vantrel
