// File-system and process commands: listing order and result, wildcards, copying from memory
// names, sizes, folders, the environment, programs started with and without waiting, and
// endAndRun seen from a child process.
#include "files/file_system_commands.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/data_stream.h"
#include "files/file_channels.h"
#include "files/file_replacement.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TemporaryFolder;
using test::writeWholeFile;

// Runs each test inside its own fresh folder as the current directory.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::currentFolder();
    ASSERT_TRUE(platform::setCurrentFolder(folder_.path().c_str()));
  }
  void TearDown() override { platform::setCurrentFolder(previous_.c_str()); }
  std::string file(const std::string& name) const { return folder_.file(name); }

  TemporaryFolder folder_;
  std::string previous_;
};

std::vector<std::string> names(TextArray& array) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < array.sizes[0]; ++i) result.emplace_back(element(array, i).text());
  return result;
}

using ListDirectory = InFolder;

// Three plain files and two folders, plus a symbolic link to one of them. The link is listed among
// the folders. Folders ignore the pattern and sort without case ("yard" before "Zed"), and so do
// the files that match.
TEST_F(ListDirectory, FoldersFirstThenMatchingFilesEachSortedWithoutCase) {
  for (const char* name : {"b.TXT", "a.txt", "c.dat", "README"}) writeWholeFile(file(name), "x");
  fs::create_directory(file("Zed"));
  fs::create_directory(file("yard"));
  fs::create_directory_symlink(file("Zed"), file("link"));
  TextArray out;
  // The 9 is arbitrary; only the list afterwards is checked.
  dimension(out, 9);  // whatever was there is replaced

  int result = listDirectory("*.txt", out);
  EXPECT_EQ(names(out), (std::vector<std::string>{".", "..", "link", "yard", "Zed", "a.txt", "b.TXT"}))
      << "folders (a link to one included) come unfiltered before the matching files";
  // The result packs two counts: the low part counts matching files and each 65536 counts a folder
  // entry. Here the 2 files are a.txt and b.TXT, and the 5 folders are ".", "..", link, yard and
  // Zed: 2 + 5 * 65536.
  EXPECT_EQ(result, 2 + 65536 * 5);

  // Reusing the same array checks that a second listing replaces the first rather than appending
  // to it.
  result = listDirectory("*.*", out);
  EXPECT_EQ(names(out), (std::vector<std::string>{".", "..", "link", "yard", "Zed", "a.txt",
                                                  "b.TXT", "c.dat", "README"}));
  // "*.*" also matches README, which has no dot, so the file count rises to 4 while the folder
  // count stays 5.
  EXPECT_EQ(result, 4 + 65536 * 5);
}

TEST_F(ListDirectory, NamesThatDifferOnlyInCaseKeepOneOrder) {
  writeWholeFile(file("note.txt"), "x");
  writeWholeFile(file("NOTE.txt"), "x");
  TextArray out;
  // One folder entry is not counted here: only "." and "..", so 2 * 65536, plus the two matching
  // files.
  EXPECT_EQ(listDirectory("note.*", out), 2 + 65536 * 2);
  // The two names are equal ignoring case, so a case-sensitive tie-break decides, and the
  // uppercase name comes first.
  EXPECT_EQ(names(out), (std::vector<std::string>{".", "..", "NOTE.txt", "note.txt"}));
}

TEST(WildcardMatch, Cases) {
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  };
  // These cases show what the matcher does. Matching ignores case. "?" takes exactly one character
  // but never a dot. "*" may take nothing. "*.*" matches a name with no dot. The whole text must
  // be used, so "a" fails on "ab". Repeated stars behave like one. A star must backtrack, as
  // "*ab*cd" against "abxabcd" shows.
  const Case cases[] = {
      {"a?c", "abc", 1},          {"a?c", "ABC", 1},           {"a?c", "a.c", 0},
      {"*.*", "README", 1},       {"*.txt", "notes.TXT", 1},   {"*.txt", "notes.txt.bak", 0},
      {"*.txt", ".txt", 1},       {"*a*b", "xaxxab", 1},       {"a*b*c", "aXbYbZc", 1},
      {"**b", "ab", 1},           {"a**", "a", 1},             {"*", "", 1},
      {"", "", 1},                {"", "a", 0},                {"a", "ab", 0},
      {"ab", "a", 0},             {"*?", "", 0},               {"*b", "aaa", 0},
      {"?*.dat", "x.dat", 1},     {"?*.dat", ".dat", 0},       {"*ab*cd", "abxabcd", 1},
      {"*.?", "name.", 0},        {"x*y*z", "xyyyyz", 1},      {"x*y*z", "xzy", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.expected) << c.pattern << " against " << c.text;
  }
}

using CopyFile = InFolder;

TEST_F(CopyFile, FromMemoryNameWritesExactlyTheBlock) {
  // Ten thousand bytes of i * 7 cut to eight bits give every byte value, zero included. A copy
  // that stopped at a zero byte would therefore fail the comparison.
  std::vector<uint8_t> block(10000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  writeWholeFile(file("out.bin"), "old contents");
  // A nonzero code set beforehand shows that a successful copy resets it, rather than merely
  // leaving an old zero in place.
  raiseError(ERR_OUT_OF_BOUNDS);

  copyFile(memoryName(block.data(), static_cast<uint32_t>(block.size())), file("out.bin").c_str());
  EXPECT_EQ(errorState().errorCode, 0) << "the copy clears the code";
  EXPECT_EQ(readWholeFile(file("out.bin")), std::string(block.begin(), block.end()));
}

TEST_F(CopyFile, OpenFailuresSetNoSuchFile) {
  writeWholeFile(file("source.txt"), "abc");
  // A missing source must not leave an empty destination behind.
  copyFile(file("missing.txt").c_str(), file("copy.txt").c_str());
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_FALSE(test::fileExists(file("copy.txt")));

  uint8_t block[4] = {1, 2, 3, 4};
  copyFile(file("source.txt").c_str(), memoryName(block, 4));
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE) << "a memory name is never a destination";

  // The destination's parent folder does not exist, and the copy does not create it.
  copyFile(file("source.txt").c_str(), file("no-such-folder/copy.txt").c_str());
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);

  // After three failures, a good copy sets the code back to 0.
  copyFile(file("source.txt").c_str(), file("copy.txt").c_str());
  EXPECT_EQ(errorState().errorCode, 0);
  EXPECT_EQ(readWholeFile(file("copy.txt")), "abc");
}

using FileCommands = InFolder;

TEST_F(FileCommands, SizesTestsAndDeletions) {
  writeWholeFile(file("f.txt"), std::string(123, 'x'));
  fs::create_directory(file("empty"));
  fs::create_directory(file("full"));
  writeWholeFile(file("full/inside"), "x");
  uint8_t block[300] = {};

  // The code starts at zero so that the check two lines down proves both size calls succeeded.
  clearError();
  EXPECT_EQ(getFileSize(file("f.txt").c_str()), 123);
  // For a memory name the size is the length given to memoryName, here 300. No file is touched.
  EXPECT_EQ(getFileSize(memoryName(block, 300)), 300);
  EXPECT_EQ(errorState().errorCode, 0);
  // A missing file gives size 0 and also sets ERR_NO_SUCH_FILE, so the code is what tells it apart
  // from an empty file.
  EXPECT_EQ(getFileSize(file("missing").c_str()), 0);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);

  // The relative names resolve against the fixture's folder. fileExists is true only for files,
  // and directoryExists only for folders.
  EXPECT_EQ(fileExists("f.txt"), 1);
  EXPECT_EQ(fileExists("empty"), 0);
  EXPECT_EQ(directoryExists("empty"), 1);
  EXPECT_EQ(directoryExists("f.txt"), 0);
  EXPECT_EQ(directoryExists("missing"), 0);

  // deleteFile returns 0 when nothing was removed and nonzero when something was. The check is NE
  // because only a nonzero value is promised.
  EXPECT_EQ(deleteFile("missing"), 0);
  EXPECT_EQ(deleteFile("full"), 0) << "only empty folders are removed";
  EXPECT_NE(deleteFile("f.txt"), 0);
  EXPECT_NE(deleteFile("empty"), 0);
  EXPECT_FALSE(test::fileExists(file("f.txt")));
  EXPECT_FALSE(test::fileExists(file("empty")));

  // createDirectory gives 1 only when it made the folder, so a second call on the same name gives
  // 0.
  EXPECT_EQ(createDirectory("made"), 1);
  EXPECT_EQ(createDirectory("made"), 0);
  EXPECT_EQ(createDirectory("a/b"), 0) << "no parents are made";
  EXPECT_EQ(directoryExists("made"), 1);
}

TEST_F(FileCommands, BackslashesAreSeparators) {
  StringValue path = "a\\b\\c.txt";
  // The conversion happens in place, and the result is the length of the path, 9 for "a/b/c.txt".
  EXPECT_EQ(toForwardSlashes(path), 9);
  EXPECT_STREQ(path.text(), "a/b/c.txt");
  fs::create_directory(file("sub"));
  writeWholeFile(file("sub/x.txt"), "x");
  // fileExists accepts a backslash path, so it must convert the separators itself.
  EXPECT_EQ(fileExists("sub\\x.txt"), 1);
}

TEST_F(FileCommands, CurrentDirectoryAlwaysEndsInOneSlash) {
  fs::create_directory(file("inner"));
  // A preset error shows that a successful change of folder clears the code.
  raiseError(ERR_OUT_OF_BOUNDS);
  EXPECT_EQ(setCurrentDirectory("inner"), 1);
  EXPECT_EQ(errorState().errorCode, 0);
  // The reported folder is the resolved absolute path with one slash added. The root stays "/" and
  // does not become "//".
  EXPECT_EQ(std::string(getCurrentDirectory().text()), fs::canonical(file("inner")).string() + "/");
  EXPECT_EQ(setCurrentDirectory("/"), 1);
  EXPECT_STREQ(getCurrentDirectory().text(), "/");
  // A failed change leaves the current folder where it was, still the root. TearDown returns to
  // the original folder anyway.
  EXPECT_EQ(setCurrentDirectory(file("missing").c_str()), 0);
  EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
  EXPECT_STREQ(getCurrentDirectory().text(), "/");
}

TEST(Environment, SetGetAndList) {
  StringValue name = "VANTREL_FS_TEST";
  // setEnvironment takes the name by reference and rewrites it into "NAME=value".
  setEnvironment(name, "value 1");
  EXPECT_STREQ(name.text(), "VANTREL_FS_TEST=value 1") << "the name variable holds the assignment";
  EXPECT_STREQ(getEnvironment("VANTREL_FS_TEST").text(), "value 1");
  // An unset variable gives empty text.
  EXPECT_STREQ(getEnvironment("VANTREL_FS_TEST_UNSET").text(), "");
  // An empty name lists every variable. Each is followed by a newline, the last one included.
  std::string all = getEnvironment("").text();
  EXPECT_NE(all.find("VANTREL_FS_TEST=value 1\n"), std::string::npos);
  EXPECT_EQ(all.back(), '\n');

  // An empty value removes the variable, as the put-environment call does.
  name = "VANTREL_FS_TEST";
  setEnvironment(name, "");
  EXPECT_STREQ(name.text(), "VANTREL_FS_TEST=");
  EXPECT_EQ(getEnvironment("").view().find("VANTREL_FS_TEST="), std::string_view::npos);
}

// Opening for writing used to replace whatever the name held with a regular file: a FIFO, a
// device node (as root, the system's own /dev/null). Only regular files and symbolic links
// are removed; anything else fails the open softly and stays as it was.
TEST_F(FileCommands, WritesNeverRemoveFifosSocketsOrDeviceNodes) {
  writeWholeFile(file("source.txt"), "data");
  std::vector<std::string> specials;
  // Only nodes this process managed to create are added to the list, so the loop checks as many
  // kinds as the system allows.
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  specials.push_back("fifo");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = file("socket");
  // A socket is tried only if the whole path and its terminator fit in sun_path.
  if (socketFd >= 0 && socketPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) specials.push_back("socket");
  }
  // A copy of /dev/null's node, where this process may make one.
  if (::mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back("null");

  for (const std::string& name : specials) {
    SCOPED_TRACE(name);
    struct stat before {};
    ASSERT_EQ(::lstat(file(name).c_str(), &before), 0);
    // The code is reset for each node, so each failure below belongs to this node.
    errorState().errorCode = 0;
    // Judging by the cases further down, mode 0 writes, 1 reads and -1 appends. Writing fails with
    // ERR_NO_SUCH_FILE for every special node.
    EXPECT_EQ(openFile(0, file(name).c_str(), 0), 0);
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    copyFile(file("source.txt").c_str(), file(name).c_str());
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(openFile(0, file(name).c_str(), 1), 0) << "nor is it read, and nothing waits for a writer";
    // Appending is the one mode that opens the device copy: the result is 1 for "null" and 0 for
    // the rest.
    EXPECT_EQ(openFile(0, file(name).c_str(), -1), name == "null" ? 1 : 0) << "appending to a device is writing";
    // This closes channel 0 whether or not the append opened it.
    closeFile(0);
    FileReplacement replacement;
    // Beginning a replacement succeeds and the write is accepted, but commit returns false, so
    // nothing is put in the node's place.
    ASSERT_TRUE(replacement.begin(file(name).c_str()));
    replacement.write("new");
    EXPECT_FALSE(replacement.commit()) << "a replacement does not rename over it";
    struct stat after {};
    ASSERT_EQ(::lstat(file(name).c_str(), &after), 0) << "still there";
    // The same inode and the same file type show the node itself is untouched, not recreated.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  }
  // Only the descriptor is closed. The socket file stays in the folder, which is removed with the
  // test folder.
  if (socketFd >= 0) ::close(socketFd);

  // A symbolic link is replaced itself; what it points at stays as it was.
  writeWholeFile(file("target.txt"), "keep");
  fs::create_symlink(file("target.txt"), file("link.txt"));
  // The link opens for writing with a result of 1, unlike the special nodes.
  ASSERT_EQ(openFile(0, file("link.txt").c_str(), 0), 1);
  writeLine(0, "new");
  closeFile(0);
  EXPECT_FALSE(fs::is_symlink(file("link.txt")));
  // writeLine ends each line with CR LF.
  EXPECT_EQ(readWholeFile(file("link.txt")), "new\r\n");
  EXPECT_EQ(readWholeFile(file("target.txt")), "keep");
}

// A name cut to the OS buffer's 1024 bytes used to name another file: X + ".backup" written
// over X. Every command refuses such a name softly with code 3 and touches nothing.
TEST_F(FileCommands, NamesLongerThanTheBufferAreRefusedEverywhere) {
  std::string existing = file("");
  // The path is built from 100-character folders until it is within 200 bytes of the buffer size.
  // This keeps every single name short while the whole path grows long.
  while (existing.size() < platform::PATH_BUFFER_SIZE - 1 - 200) {
    existing += std::string(100, 'd') + "/";
    fs::create_directory(existing);
  }
  // Padding the last name with 'x' brings the path to PATH_BUFFER_SIZE - 1 characters, the longest
  // that fits with its terminator. The check on the next line confirms it.
  existing += std::string(platform::PATH_BUFFER_SIZE - 1 - existing.size(), 'x');
  ASSERT_EQ(existing.size(), platform::PATH_BUFFER_SIZE - 1);
  writeWholeFile(existing, "precious");
  // Seven more characters put this name past the buffer, while its first PATH_BUFFER_SIZE - 1
  // characters name the existing file.
  const std::string tooLong = existing + ".backup";
  const StringValue name(tooLong.c_str());
  writeWholeFile(file("source.txt"), "data");

  struct Case {
    const char* what;
    // The two copy cases return 0 themselves, because copyFile gives no result and only the error
    // code reports the refusal.
    std::function<int()> run;  // the command's result
    int refused;
  } cases[] = {
      {"open for writing", [&] { return openFile(0, name, 0); }, 0},
      {"open for appending", [&] { return openFile(0, name, -1); }, 0},
      {"open for reading", [&] { return openFile(0, name, 1); }, 0},
      {"delete", [&] { return deleteFile(name); }, 0},
      {"create a folder", [&] { return createDirectory(name); }, 0},
      {"file exists", [&] { return fileExists(name); }, 0},
      {"folder exists", [&] { return directoryExists(name); }, 0},
      {"size", [&] { return getFileSize(name); }, 0},
      {"change folder", [&] { return setCurrentDirectory(name); }, 0},
      {"copy onto it", [&] { copyFile(file("source.txt").c_str(), name); return 0; }, 0},
      {"copy from it", [&] { copyFile(name, file("copy.txt").c_str()); return 0; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The code is cleared for each case, so the check below is not satisfied by an earlier case.
    errorState().errorCode = 0;
    EXPECT_EQ(c.run(), c.refused);
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE);
    // After every command the existing file still holds its contents.
    EXPECT_EQ(readWholeFile(existing), "precious");
  }
  FileReplacement replacement;
  EXPECT_FALSE(replacement.begin(tooLong.c_str())) << "nor is a replacement begun";
  // Copying from the long name never created its destination.
  EXPECT_FALSE(fs::exists(file("copy.txt")));
}

// These hooks are plain functions, so they report through globals. The weights 1 and 10 keep each
// hook's count apart in one sum.
int windowCalls = 0;
std::string childOutput;
void countWindowedMode() { windowCalls += 1; }
void activateAfterChild() {
  windowCalls += 10;
  // The file is read at the moment of activation, so its contents show whether the child had
  // already written it by then.
  childOutput = readWholeFile("child.txt");
}

using RunProgram = InFolder;

TEST_F(RunProgram, ExitCodesWithAndWithoutWaiting) {
  double exitCode = -1;
  // The command goes through a shell: "exit 3" gives exit code 3, and $$ below is that shell's own
  // process id.
  EXPECT_EQ(runProgram("exit 3", 1, 1, exitCode), 1);
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(runProgram("kill -9 $$", 1, 0, exitCode), 1);
  // A signal death is reported as 128 plus the signal number: 128 + 9 = 137.
  EXPECT_EQ(exitCode, 128 + 9) << "a child killed by a signal";
  exitCode = 5;
  // The second argument 0 means no waiting. The call still returns 1 and overwrites the preset 5
  // with 0.
  EXPECT_EQ(runProgram("exit 7", 0, 1, exitCode), 1);
  EXPECT_EQ(exitCode, 0) << "without waiting the exit code stays 0";
}

TEST_F(RunProgram, LeavesFullScreenBeforeAndActivatesTheWindowAfter) {
  ProcessWindowHooks& hooks = processWindowHooks();
  hooks.enterWindowedMode = countWindowedMode;
  hooks.activateMainWindow = activateAfterChild;
  windowCalls = 0;
  double exitCode = 0;
  EXPECT_EQ(runProgram("echo ran > child.txt", 1, 1, exitCode), 1);
  // The default hooks are restored before any check, so later tests never call these functions.
  hooks = ProcessWindowHooks();
  // 1 from leaving full screen plus 10 from activating gives 11.
  EXPECT_EQ(windowCalls, 11);
  EXPECT_EQ(childOutput, "ran\n") << "the window is activated once the child has finished";
}

// The child side of EndAndRun.ShutsDownThenStartsTheProgram.
TEST(EndAndRun, ChildSide) {
  // The test runs only when the parent test sets this variable. Otherwise it is skipped.
  if (!platform::getEnvironmentVariable("VANTREL_END_AND_RUN_CHILD")) GTEST_SKIP() << "child side only";
  setShutdownFunction([] { printOutput("shutdown done\n"); });
  // The shell expands $((40 + 2)) to 42. So "started 42" in the output proves the command ran
  // through a shell.
  endAndRun("echo started $((40 + 2))");
  // This line is reached only if endAndRun returns, and the parent checks that its text never
  // shows up.
  ADD_FAILURE() << "endAndRun returned";
}

TEST(EndAndRun, ShutsDownThenStartsTheProgram) {
  // The test binary runs itself, filtered to the child test, with the variable that enables it.
  // The parent then reads the child's exit code and output.
  test::ProcessResult child = test::runProcess(
      {platform::executablePath(), "--gtest_filter=EndAndRun.ChildSide"}, "",
      {"VANTREL_END_AND_RUN_CHILD=1"});
  EXPECT_EQ(child.exitCode, 0);
  // The started program inherits the output, so it has finished when the output ends.
  std::size_t shutdown = child.standardOutput.find("shutdown done\nexit\n");
  // Both markers are searched for in the same output, so their positions give the order of events.
  std::size_t started = child.standardOutput.find("started 42\n");
  ASSERT_NE(shutdown, std::string::npos) << child.standardOutput;
  ASSERT_NE(started, std::string::npos) << child.standardOutput;
  // The shutdown text comes before the started program's output.
  EXPECT_LT(shutdown, started) << "the program starts only after the runtime was shut down";
  EXPECT_EQ(child.standardOutput.find("endAndRun returned"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
