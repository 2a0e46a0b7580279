// The eight file channels: open modes and their soft failures, typed little-endian
// transfers, text and line reads, memory-backed channels, and the fatal failures seen from a
// child program.
#include "files/file_channels.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/appended_archive.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"
#include "transforms/pack_codec.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TemporaryFolder;
using test::writeWholeFile;

// The channels are reached by number through free functions, so TearDown closes every one of them
// after each test.
class FileChannels : public ::testing::Test {
 protected:
  void TearDown() override { closeAllFiles(); }
  // Wraps a file in the test's folder as the StringValue that openFile takes.
  StringValue path(const char* name) const { return StringValue(folder.file(name).c_str()); }
  TemporaryFolder folder;
};

TEST_F(FileChannels, MissingFileIsASoftFailureAndReadsAsAtItsEnd) {
  // A leftover code shows that a failing open records its own code.
  errorState().errorCode = 99;
  // Mode 1 reads; a missing file returns 0 with ERR_NO_SUCH_FILE but is not a fatal failure, and
  // the channel then reports its end.
  EXPECT_EQ(openFile(2, path("missing.txt"), 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(endOfFile(2), 1) << "a loop reading until the end reads nothing";
  // Channels run from 0 to 7, so 8 and -1 are rejected with ERR_OUT_OF_MEMORY, in read and write
  // mode alike.
  EXPECT_EQ(openFile(8, path("x"), 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_OUT_OF_MEMORY);
  EXPECT_EQ(openFile(-1, path("x"), 0), 0);
  EXPECT_EQ(errorState().errorCode, ERR_OUT_OF_MEMORY);
  EXPECT_EQ(endOfFile(8), 1);
  // This memory name lacks its dot and address.
  EXPECT_EQ(openFile(0, "mem://      4", 1), 0) << "a malformed memory name opens nothing";
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  errorState().errorCode = 0;
  // Mode 0 writes and -1 appends; memory names take neither, and mode 0 records ERR_NO_SUCH_FILE.
  EXPECT_EQ(openFile(0, "mem://       4.  a1b2c0", 0), 0) << "memory names are never written";
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_EQ(openFile(0, "mem://       4.  a1b2c0", -1), 0);
  // A file in a folder that does not exist cannot be created.
  EXPECT_EQ(openFile(0, path("no/such/folder/file"), 0), 0);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
}

TEST_F(FileChannels, ReadsLinesUntilTheEnd) {
  writeWholeFile(folder.file("in.txt"), "a\r\nb");
  // Four bytes: "a", CR LF, "b", the last line without a line feed.
  ASSERT_NE(openFile(1, path("in.txt"), 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_SUCCESS);
  std::vector<std::string> lines;
  while (!endOfFile(1)) {
    StringValue line;
    readFileLine(1, line);
    lines.emplace_back(line.text(), line.length);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
  // The end position is 5, one past the 4 bytes, because the unterminated last line is counted as
  // ending in a line feed.
  EXPECT_EQ(filePosition(1), 5);
  // A preset code shows that closing writes ERR_SUCCESS itself; the closed channel's position then
  // reads 0.
  errorState().errorCode = 5;
  closeFile(1);
  EXPECT_EQ(errorState().errorCode, ERR_SUCCESS) << "closing records success";
  EXPECT_EQ(filePosition(1), 0);
}

TEST_F(FileChannels, WritingReplacesAFolderAndWritesLines) {
  // A folder named like the file is removed so the channel can write in its place.
  fs::create_directory(folder.file("out.txt"));
  ASSERT_NE(openFile(1, path("out.txt"), 0), 0);
  // writeLine ends each text with CR LF, even an empty one; writeText writes the text alone, so
  // the empty one adds nothing.
  writeLine(1, "");
  writeLine(1, "x y");
  writeText(1, "");
  writeText(1, "tail");
  EXPECT_EQ(filePosition(1), 0) << "writes move no position";
  EXPECT_EQ(readWholeFile(folder.file("out.txt")), "\r\nx y\r\ntail")
      << "every write reaches the file at once, not only when the channel closes";
  closeFile(1);
  EXPECT_EQ(readWholeFile(folder.file("out.txt")), "\r\nx y\r\ntail");
  // An empty text on a closed channel writes nothing and succeeds.
  writeText(5, "");

  // Mode -1 appends after what is there; mode -5 below appends too and creates a file that did not
  // exist.
  ASSERT_NE(openFile(1, path("out.txt"), -1), 0);
  writeLine(1, "more");
  EXPECT_EQ(readWholeFile(folder.file("out.txt")), "\r\nx y\r\ntailmore\r\n");
  closeFile(1);
  EXPECT_EQ(readWholeFile(folder.file("out.txt")), "\r\nx y\r\ntailmore\r\n");
  ASSERT_NE(openFile(1, path("new.txt"), -5), 0) << "appending creates the file";
  closeFile(1);
  EXPECT_TRUE(fs::exists(folder.file("new.txt")));
}

TEST_F(FileChannels, TypedValuesAreLittleEndianOnDisk) {
  ASSERT_NE(openFile(3, path("typed.bin"), 0), 0);
  // Nine values of 1+1+2+2+4+4+4+8+4 = 30 bytes; 0x1FF keeps only its low byte, as the 255 read
  // back below shows.
  writeInt8(3, -1);
  writeUint8(3, 0x1FF);
  writeInt16(3, -2);
  writeUint16(3, 0xBEEF);
  writeInt32(3, 0x01020304);
  writeUint32(3, -1);
  writeFloat32(3, 1.5);
  writeFloat64(3, -0.25);
  writeFloat32(3, 1e300);
  closeFile(3);
  const std::string expected(
      "\xFF\xFF\xFE\xFF\xEF\xBE\x04\x03\x02\x01\xFF\xFF\xFF\xFF\x00\x00\xC0\x3F"
      "\x00\x00\x00\x00\x00\x00\xD0\xBF\x00\x00\x80\x7F",
      30);
  EXPECT_EQ(readWholeFile(folder.file("typed.bin")), expected);

  // Reading back in the same order: the unsigned 8-bit read widens to 255, while the unsigned
  // 32-bit read gives -1 again in an int.
  ASSERT_NE(openFile(3, path("typed.bin"), 1), 0);
  int value = 0;
  double number = 0;
  readInt8(3, value);
  EXPECT_EQ(value, -1);
  readUint8(3, value);
  EXPECT_EQ(value, 255);
  readInt16(3, value);
  EXPECT_EQ(value, -2);
  readUint16(3, value);
  EXPECT_EQ(value, 0xBEEF);
  readInt32(3, value);
  EXPECT_EQ(value, 0x01020304);
  readUint32(3, value);
  EXPECT_EQ(value, -1);
  readFloat32(3, number);
  EXPECT_EQ(number, 1.5);
  readFloat64(3, number);
  EXPECT_EQ(number, -0.25);
  readFloat32(3, number);
  EXPECT_TRUE(std::isinf(number)) << "a value beyond the float range narrows to infinity";
  // All 30 bytes are consumed, so the channel is at its end.
  EXPECT_EQ(filePosition(3), 30);
  EXPECT_EQ(endOfFile(3), 1);
}

TEST_F(FileChannels, SeekingFromStartCurrentAndEnd) {
  writeWholeFile(folder.file("s.bin"), "0123456789");
  ASSERT_NE(openFile(0, path("s.bin"), 1), 0);
  int value = 0;
  // seekFile takes 0 for from the start, 1 for from the current position and -1 for from the end.
  seekFile(0, 4, 0);
  readUint8(0, value);
  EXPECT_EQ(value, '4');
  // The read left the position at 5, so stepping 2 gives 7.
  seekFile(0, 2, 1);
  EXPECT_EQ(filePosition(0), 7);
  readUint8(0, value);
  EXPECT_EQ(value, '7');
  // From the end of 10 bytes, -1 lands on '9', and reading it reaches the end.
  seekFile(0, -1, -1);
  readUint8(0, value);
  EXPECT_EQ(value, '9');
  EXPECT_EQ(endOfFile(0), 1);
  errorState().errorCode = 0;
  // From 10, a step of -20 would reach -10, so the seek fails.
  seekFile(0, -20, 1);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE) << "a seek before the start is refused";
  EXPECT_EQ(filePosition(0), 10) << "and moves nothing";
}

TEST_F(FileChannels, RelativeSeeksWhileWritingStartFromWhereTheWritesLeftTheFile) {
  // Writes move no position, so "from the current position" is taken from the file itself:
  // stepping back over the last bytes written patches them.
  ASSERT_NE(openFile(1, path("w.bin"), 0), 0);
  writeText(1, "abcdef");
  // Six bytes written leave the file at 6, so -2 reaches 4 and "XY" replaces "ef".
  seekFile(1, -2, 1);
  writeText(1, "XY");
  closeFile(1);
  ASSERT_NE(openFile(1, path("w.bin"), -1), 0);
  // Reopened for appending, the file stands at its end of 6, so -6 reaches 0 and "Z" replaces "a".
  seekFile(1, -6, 1);
  writeText(1, "Z");
  closeFile(1);
  EXPECT_EQ(readWholeFile(folder.file("w.bin")), "ZbcdXY");
}

TEST_F(FileChannels, ReadTextEndsAtTheFirstZeroByte) {
  writeWholeFile(folder.file("t.bin"), std::string("ab\0cdefg", 8));
  ASSERT_NE(openFile(0, path("t.bin"), 1), 0);
  StringValue text = "old";
  // A length of 0 empties the text.
  readText(0, text, 0);
  EXPECT_TRUE(text.isEmpty());
  // Five bytes are read, "ab", a zero byte and "cd", but the text stops at the zero byte while the
  // position still moves by all five.
  readText(0, text, 5);
  EXPECT_STREQ(text.text(), "ab");
  EXPECT_EQ(text.length, 2u);
  EXPECT_EQ(filePosition(0), 5);
  readText(0, text, 3);
  EXPECT_STREQ(text.text(), "efg");
}

TEST_F(FileChannels, NumberAndIntegerLines) {
  // The first line parses as a number with an exponent; the words after -17 on the second line are
  // ignored.
  writeWholeFile(folder.file("n.txt"), "2.5e1\r\n-17 apples\n3000000000\n-9999999999\n");
  ASSERT_NE(openFile(6, path("n.txt"), 1), 0);
  double number = 0;
  int value = 0;
  readNumberLine(6, number);
  readIntLine(6, value);
  EXPECT_EQ(number, 25.0);
  EXPECT_EQ(value, -17);
  // Beyond the int range the value saturates instead of wrapping.
  readIntLine(6, value);
  EXPECT_EQ(value, 2147483647);
  readIntLine(6, value);
  EXPECT_EQ(value, -2147483647 - 1);
}

TEST_F(FileChannels, MemoryChannelsFillShortReadsWithZeros) {
  const uint8_t block[6] = {1, 2, 3, 4, 0xAA, 0xBB};
  StringValue name = memoryName(block, 6);
  ASSERT_NE(openFile(7, name, 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_SUCCESS);
  int value = 0;
  // At offset 4 only 0xAA and 0xBB remain for a four-byte read; the missing high bytes come out as
  // zero.
  seekFile(7, 4, 0);
  readInt32(7, value);
  EXPECT_EQ(value, 0xBBAA) << "the two remaining bytes are the low bytes";
  EXPECT_EQ(filePosition(7), 6);
  // At the end a read delivers nothing, and the value is zero.
  readInt32(7, value);
  EXPECT_EQ(value, 0) << "a read at the end of a block succeeds";
  EXPECT_EQ(filePosition(7), 6);
  EXPECT_EQ(endOfFile(7), 1);

  // A length far beyond the block reads what is left, with room made only for that.
  seekFile(7, 4, 0);
  StringValue text;
  readText(7, text, 2000000000);
  EXPECT_EQ(text.length, 2u);
  // Capacity stays small, so the two billion requested bytes are never reserved.
  EXPECT_LT(text.capacity, 64u);
  EXPECT_EQ(filePosition(7), 6);
  // The block was named above, so its name is forgotten before the test ends.
  forgetMemoryName(block);
}

TEST_F(FileChannels, ReadingGoesThroughTheMainArchive) {
  const std::string contents = "packed line\r\nsecond\n";
  std::vector<uint8_t> stored;
  // The text is packed as one archive entry, which the carrier then holds after its seven leading
  // bytes.
  ASSERT_TRUE(PackCodec::encodeEntry(reinterpret_cast<const uint8_t*>(contents.data()),
                                     contents.size(), stored));
  // A carrier built by hand: "carrier", one entry, the directory and the trailer.
  std::string carrier = "carrier";
  const int32_t entryOffset = static_cast<int32_t>(carrier.size());
  carrier.append(stored.begin(), stored.end());
  const int32_t directory = static_cast<int32_t>(carrier.size());
  // Appends a value as four bytes, low byte first.
  auto word = [&carrier](int32_t v) {
    for (int i = 0; i < 4; ++i) carrier.push_back(static_cast<char>(uint32_t(v) >> (8 * i)));
  };
  // The directory entry: a name length of 9, the name, the entry's offset and stored size as
  // 32-bit words, then a zero byte.
  carrier.push_back(9);
  carrier += "Inner.txt";
  word(entryOffset);
  word(static_cast<int32_t>(stored.size()));
  carrier.push_back(0);
  // The trailer: a three-character marker followed by the offset of the directory.
  carrier += "sbX";
  word(directory);
  writeWholeFile(folder.file("carrier.bin"), carrier);
  createArchives();
  // The same carrier serves as both archive files, so the main archive holds Inner.txt.
  setArchiveFiles(folder.file("carrier.bin").c_str(), folder.file("carrier.bin").c_str());

  // A name in a Media folder, in other letter case, reaches the entry stored as Inner.txt, and its
  // first line is read like a file's.
  ASSERT_NE(openFile(0, "Media/inner.TXT", 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_SUCCESS);
  StringValue line;
  readFileLine(0, line);
  EXPECT_STREQ(line.text(), "packed line");

  // Re-opening the memory name the lookup gave must not release the block behind it.
  char resolved[1024];
  // With its last argument true the lookup returns 1 and writes the entry's memory name into
  // resolved, which channel 1 then opens while channel 0 is still open.
  ASSERT_EQ(resolveFileName(mainArchive(), "inner.txt", resolved, true), 1);
  ASSERT_NE(openFile(1, resolved, 1), 0);
  EXPECT_EQ(errorState().errorCode, ERR_SUCCESS);
  // The first call returns "packed line", the second the line after it.
  readFileLine(1, line);
  readFileLine(1, line);
  EXPECT_STREQ(line.text(), "second");
  // Channels are closed before the archives are released.
  closeAllFiles();
  releaseArchives();
}

TEST_F(FileChannels, ALastLineOfSixtyFourBytesWithoutLineFeedIsRead) {
  // After "first" and CR LF, a last line of exactly 64 bytes with no line feed follows.
  writeWholeFile(folder.file("last.txt"), "first\r\n" + std::string(64, 'q'));
  ASSERT_NE(openFile(0, path("last.txt"), 1), 0);
  StringValue line;
  readFileLine(0, line);
  EXPECT_STREQ(line.text(), "first");
  readFileLine(0, line);
  EXPECT_EQ(std::string(line.text()), std::string(64, 'q'));
  // Reading that line leaves the channel at its end.
  EXPECT_EQ(endOfFile(0), 1);
  closeFile(0);
}

// The fatal failures end the child program through the END path: exit code 0, "exit" on
// standard output, and the code in the runtime log of its temporary folder.
TEST(FileChannelFailures, AreFatalWithTheirCodes) {
  // Each scenario name is passed to the child program, with the code it must end with and the text
  // it prints before "exit".
  struct Case {
    const char* scenario;
    int code;
    const char* printedFirst;
  } cases[] = {
      {"read-past-end", ERR_NO_SUCH_FILE, ""},
      {"line-on-closed", ERR_NO_SUCH_FILE, ""},
      {"bad-channel", ERR_OUT_OF_MEMORY, ""},
      {"bad-channel-close", ERR_OUT_OF_MEMORY, ""},
      {"write-closed", ERR_NO_SUCH_FILE, ""},
      {"write-read-only", ERR_NO_SUCH_FILE, ""},
      {"huge-text", ERR_NO_SUCH_FILE, ""},
      {"reopen-over-limit", ERR_NO_SUCH_FILE, ""},
      {"seek-over-limit", ERR_NO_SUCH_FILE, ""},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      // Sanitizers reserve their address space up front and allocate on their own terms.
      {"text-beyond-memory", ERR_OUT_OF_MEMORY, ""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    // A fresh folder per case, given as TMPDIR, holds the child's log, so no earlier case's log
    // can match.
    TemporaryFolder folder;
    test::ProcessResult result =
        test::runProcess({test::testProgramPath("file_fatal_program"), c.scenario, folder.file("scratch")},
                         folder.path(),
                         // The GL driver behind the child's window leaks at exit under
                         // LeakSanitizer; the channel code itself is leak-checked in-process.
                         {"TMPDIR=" + folder.path(), "ASAN_OPTIONS=detect_leaks=0"});
    // Ending through the fatal path still exits with code 0 and prints "exit".
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, std::string(c.printedFirst) + "exit\n");
    const std::string log = readWholeFile(folder.file("ErrorLog.txt"));
    // The code follows the "-End On Line" line in the log.
    EXPECT_NE(log.find("-End On Line\n" + std::to_string(c.code) + "\n"), std::string::npos) << log;
    char line[64];
    // %.4d pads the code to four digits, so code 3 prints as 0003.
    std::snprintf(line, sizeof line, "vantrel: ended by error %.4d ", c.code);
    // rfind from position 0 matches only at the start, so standard error must begin with this
    // text.
    EXPECT_EQ(result.standardError.rfind(line, 0), 0u) << result.standardError;
  }

  // A refused write ends the process as any fatal failure does, with the line on standard
  // error, even when the program would have returned right after it.
  TemporaryFolder folder;
  // end-over-limit refuses a write just before the program would return.
  test::ProcessResult result =
      test::runProcess({test::testProgramPath("file_fatal_program"), "end-over-limit", folder.file("scratch")},
                       folder.path(), {"TMPDIR=" + folder.path(), "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "exit\n");
  // The whole of standard error is checked here, not only its start.
  EXPECT_EQ(result.standardError, "vantrel: ended by error 0003 no such file\n");
}

// Runs inside a private 64 KiB tmpfs (see FullDisk.WritesThatDoNotFitEndTheProgram).
TEST(FullDisk, WriteChildSide) {
  // The variable names the small folder; without it the test is skipped.
  const char* full = std::getenv("VANTREL_FULL_DISK_FOLDER");
  if (!full) GTEST_SKIP() << "runs only as the child of the full-disk test";
  TemporaryFolder logs;
  test::ProcessResult result =
      test::runProcess({test::testProgramPath("file_fatal_program"), "write-full-disk", std::string(full) + "/big"},
                       logs.path(), {"TMPDIR=" + logs.path(), "ASAN_OPTIONS=detect_leaks=0"});
  // The write that does not fit ends the program through the same fatal path, with code 3 in its
  // log.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.standardOutput, "exit\n") << "the program must not go on past the refused write";
  const std::string log = readWholeFile(logs.file("ErrorLog.txt"));
  EXPECT_NE(log.find("-End On Line\n3\n"), std::string::npos) << log;
}

TEST(FullDisk, WritesThatDoNotFitEndTheProgram) {
  // The check itself runs in WriteChildSide; this test starts it through the support helper by
  // name.
  test::expectPassesOnSmallTmpfs("FullDisk.WriteChildSide");
}

}  // namespace
}  // namespace vantrel
