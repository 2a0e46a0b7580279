// The POSIX file, folder, process and environment services: path spelling, transfers,
// folders, the temporary and current folders, child processes and the environment.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;
using vantrel::test::readWholeFile;
using vantrel::test::TemporaryFolder;
using vantrel::test::writeWholeFile;

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  // The constructor records whether the variable existed and what it held before changing it, so
  // the destructor can put back exactly that state. A null value unsets the variable for the
  // lifetime of the object.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    hadValue_ = old != nullptr;
    if (old) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the variable as it was at construction: the old value is set again, or the variable
  // is removed if it did not exist. Tests that nest these objects in braces, as the TMPDIR cases
  // do, leave the process environment as they found it.
  ~ScopedVariable() {
    if (hadValue_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  // Kept apart from old_ because a variable set to an empty string and a missing variable both
  // leave old_ empty.
  bool hadValue_ = false;
};

// toNativePath turns backslashes into slashes, and gives an empty string for both an empty and a
// null name.
TEST(NativePath, BackslashesBecomeSlashesAndLongNamesAreRefused) {
  EXPECT_EQ(toNativePath("a\\b\\c.txt"), "a/b/c.txt");
  EXPECT_EQ(toNativePath(""), "");
  EXPECT_EQ(toNativePath(nullptr), "");
  // PATH_BUFFER_SIZE - 1 characters plus the terminating zero fill the buffer exactly.
  std::string longName(PATH_BUFFER_SIZE - 1, 'x');
  EXPECT_EQ(toNativePath(longName.c_str()), longName) << "1023 bytes fit the buffer";
  // One more character no longer fits, so the result is an empty string rather than a shortened
  // name. fitsPathBuffer applies the same limit.
  longName += 'x';
  EXPECT_EQ(toNativePath(longName.c_str()), "") << "a name cut short would name another file";
  EXPECT_FALSE(fitsPathBuffer(longName.c_str()));
}

// Each request spells an existing path with other letter cases or with backslashes. Each component
// that matches an entry on disk takes that entry's spelling. Components that match nothing are
// kept as written.
TEST(NativePath, ComponentsMatchExistingEntriesWithoutRegardToCase) {
  TemporaryFolder folder;
  fs::create_directories(folder.file("Data/Sub"));
  writeWholeFile(folder.file("Data/Sub/File.TXT"), "x");
  const std::string root = folder.path() + "/";
  struct Case {
    std::string request;
    std::string expected;
  } cases[] = {
      {root + "data\\sub\\file.txt", root + "Data/Sub/File.TXT"},
      {root + "DATA/SUB/FILE.TXT", root + "Data/Sub/File.TXT"},
      {root + "Data/Sub/File.TXT", root + "Data/Sub/File.TXT"},
      // A new file in a folder spelt with another case lands in the existing folder.
      {root + "DATA/sub/New.txt", root + "Data/Sub/New.txt"},
      // Nothing matches: the rest stays as given.
      {root + "Other/x/y", root + "Other/x/y"},
      {root + "data/./SUB/../sub/file.txt", root + "Data/./Sub/../Sub/File.TXT"},
  };
  // In the last case "." and ".." stay as written, yet the components after them are still
  // matched. Both "SUB" and "sub" become "Sub", the folder inside Data that "Data/Sub/.." leads
  // back to.
  for (const Case& c : cases) EXPECT_EQ(toNativePath(c.request.c_str()), c.expected) << c.request;
}

TEST(NativePath, EveryServiceUsesTheCaseInsensitiveSpelling) {
  TemporaryFolder folder;
  fs::create_directories(folder.file("Media"));
  writeWholeFile(folder.file("Media/Font.png"), "abc");
  // wrong differs from the real "Media/Font.png" only in letter case, so each call below succeeds
  // only if the service corrects the spelling before it uses the path.
  const std::string wrong = folder.path() + "/MEDIA/font.PNG";

  EXPECT_EQ(pathKind(wrong.c_str()), PathKind::File);
  EXPECT_EQ(pathKind((folder.path() + "/media").c_str()), PathKind::Folder);
  FileHandle file = openFileForReading(wrong.c_str());
  ASSERT_NE(file, NO_FILE);
  EXPECT_EQ(fileSize(file), 3);
  closeFile(file);

  // The new file must appear in the existing "Media" folder, not in a new folder spelt "media".
  file = createFileForWriting((folder.path() + "/media/new.bin").c_str());
  ASSERT_NE(file, NO_FILE);
  closeFile(file);
  EXPECT_TRUE(fs::exists(folder.file("Media/new.bin")));

  EXPECT_TRUE(createFolder((folder.path() + "/MEDIA/Deeper").c_str()));
  EXPECT_TRUE(fs::is_directory(folder.file("Media/Deeper")));
  // Deeper is removed again here, so that the listing at the end finds only new.bin beside "." and
  // "..".
  EXPECT_TRUE(removeFolder((folder.path() + "/media/deeper").c_str()));
  EXPECT_TRUE(deleteFile(wrong.c_str()));
  EXPECT_FALSE(fs::exists(folder.file("Media/Font.png")));

  std::vector<FolderEntry> entries;
  EXPECT_TRUE(listFolder((folder.path() + "/MEDIA").c_str(), entries));
  EXPECT_EQ(entries.size(), 3u);  // ".", ".." and new.bin
}

// A single file, created for writing, is written, sized, sought and read through the same handle.
TEST(Files, ReadWriteSeekAndSize) {
  TemporaryFolder folder;
  const std::string path = folder.file("data.bin");
  FileHandle file = createFileForWriting(path.c_str());
  ASSERT_NE(file, NO_FILE);
  EXPECT_EQ(writeFile(file, "hello world", 11), 11);
  EXPECT_EQ(fileSize(file), 11);
  // seekFile returns the new offset counted from the start of the file.
  EXPECT_EQ(seekFile(file, 6, SeekOrigin::Start), 6);
  char buffer[16] = {};
  EXPECT_EQ(readFile(file, buffer, 5), 5);
  EXPECT_STREQ(buffer, "world");
  EXPECT_EQ(readFile(file, buffer, 5), 0) << "a read at the end delivers nothing";
  // 5 bytes back from the end of the 11-byte file is offset 6. Two more from there, on the next
  // line, gives 8.
  EXPECT_EQ(seekFile(file, -5, SeekOrigin::End), 6);
  EXPECT_EQ(seekFile(file, 2, SeekOrigin::Current), 8);
  // A position before the start is refused with -1.
  EXPECT_EQ(seekFile(file, -1, SeekOrigin::Start), -1);
  closeFile(file);

  // Creating again truncates; appending lands after the old contents.
  file = createFileForWriting(path.c_str());
  // "ab" replaces all 11 old bytes because creating the file truncates it.
  writeFile(file, "ab", 2);
  closeFile(file);
  file = openFileForAppending(path.c_str());
  writeFile(file, "cd", 2);
  closeFile(file);
  EXPECT_EQ(readWholeFile(path), "abcd");

  file = openFileForReading(path.c_str());
  ASSERT_NE(file, NO_FILE);
  EXPECT_EQ(writeFile(file, "x", 1), -1) << "a file opened for reading takes no writes";
  closeFile(file);
}

TEST(Files, OpeningForReadingNeedsAnExistingFile) {
  TemporaryFolder folder;
  EXPECT_EQ(openFileForReading(folder.file("missing").c_str()), NO_FILE);
  EXPECT_EQ(openFileForReading(folder.path().c_str()), NO_FILE) << "a folder is not a file";
  // A failed open for reading must not create the file, unlike openFileForAppending below, which
  // creates a missing file.
  EXPECT_FALSE(fs::exists(folder.file("missing")));
  FileHandle file = openFileForAppending(folder.file("created").c_str());
  EXPECT_NE(file, NO_FILE);
  closeFile(file);
  EXPECT_TRUE(fs::exists(folder.file("created")));
}

TEST(Folders, CreateRemoveDeleteAndList) {
  TemporaryFolder folder;
  const std::string sub = folder.file("sub");
  EXPECT_TRUE(createFolder(sub.c_str()));
  // Creating a folder that already exists returns false.
  EXPECT_FALSE(createFolder(sub.c_str()));
  writeWholeFile(sub + "/f", "1");
  EXPECT_FALSE(removeFolder(sub.c_str())) << "only empty folders are removed";
  EXPECT_FALSE(deleteFile(sub.c_str())) << "deleteFile leaves folders alone";
  // The link points at a folder. Its isFolder flag is checked in the listing below.
  fs::create_symlink(sub, folder.file("link"));

  std::vector<FolderEntry> entries;
  ASSERT_TRUE(listFolder(folder.path().c_str(), entries));
  // The tests do not rely on listFolder's order. Sorted by name, "." and ".." come before the
  // lower-case names.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  // The file f lies inside sub, so the top folder holds only ".", "..", "link" and "sub".
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, ".");
  EXPECT_EQ(entries[1].name, "..");
  EXPECT_EQ(entries[2].name, "link");
  EXPECT_TRUE(entries[2].isFolder) << "a link to a folder counts as a folder";
  EXPECT_EQ(entries[3].name, "sub");

  EXPECT_TRUE(deleteFile((sub + "/f").c_str()));
  EXPECT_TRUE(removeFolder(sub.c_str()));
  // Once removed, the folder reports Missing and can no longer be listed.
  EXPECT_EQ(pathKind(sub.c_str()), PathKind::Missing);
  EXPECT_FALSE(listFolder(sub.c_str(), entries));
}

// temporaryFolder adds a slash only when TMPDIR lacks one. An empty or unset TMPDIR falls back to
// "/tmp/".
TEST(Folders, TemporaryFolderEndsInASeparator) {
  {
    ScopedVariable tmp("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(temporaryFolder(), "/var/tmp/x/");
  }
  {
    ScopedVariable tmp("TMPDIR", "/var/tmp/y/");
    EXPECT_EQ(temporaryFolder(), "/var/tmp/y/");
  }
  {
    ScopedVariable tmp("TMPDIR", "");
    EXPECT_EQ(temporaryFolder(), "/tmp/");
  }
  {
    ScopedVariable tmp("TMPDIR", nullptr);
    EXPECT_EQ(temporaryFolder(), "/tmp/");
  }
}

TEST(Folders, CurrentFolderAndExecutablePath) {
  TemporaryFolder folder;
  const std::string before = currentFolder();
  ASSERT_FALSE(before.empty());
  fs::create_directories(folder.file("Work"));
  // The request uses a backslash and the lower-case "work" for the folder "Work", so
  // setCurrentFolder goes through the same spelling correction as the other services.
  ASSERT_TRUE(setCurrentFolder((folder.path() + "\\work").c_str()));
  // The result is compared with fs::canonical of the folder, so that links in the temporary
  // folder's own path do not affect the outcome.
  EXPECT_EQ(fs::path(currentFolder()), fs::canonical(folder.file("Work")));
  // The old folder is restored at once, so that nothing later in the test run works inside the
  // temporary folder.
  ASSERT_TRUE(setCurrentFolder(before.c_str()));
  EXPECT_FALSE(setCurrentFolder(folder.file("missing").c_str()));

  const std::string self = executablePath();
  // The file name is the name of this test program.
  EXPECT_EQ(fs::path(self).filename(), "platform_files_test");
  EXPECT_TRUE(fs::path(self).is_absolute());
}

// The commands are shell syntax ("exit 7", "$$"), so runProcess runs them through a shell and
// returns its exit status when asked to wait.
TEST(Processes, ExitCodesAndSignals) {
  EXPECT_EQ(runProcess("exit 7", true), 7);
  EXPECT_EQ(runProcess("true", true), 0);
  // A child killed by signal 9 is reported as 128 + 9 = 137, following the shell's convention.
  EXPECT_EQ(runProcess("kill -9 $$", true), 128 + 9);
  // 127 is the shell's status for a command it cannot find. The command's error output is
  // discarded.
  EXPECT_EQ(runProcess("no-such-program-here 2>/dev/null", true), 127);
}

TEST(Processes, ProgramsNotWaitedForStillRun) {
  TemporaryFolder folder;
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(runProcess(("mkfifo '" + fifo + "'").c_str(), true), 0);
  // echo blocks until a reader opens the fifo, and the reader only opens it further down. If
  // runProcess waited here, the test would hang. Returning 0 means the child was started.
  ASSERT_EQ(runProcess(("echo started > '" + fifo + "'").c_str(), false), 0);
  // Opening the fifo for reading waits for the writer, the program started above.
  std::ifstream in(fifo);
  std::string word;
  in >> word;
  // The word arrives only because the child kept running after runProcess returned.
  EXPECT_EQ(word, "started");
}

TEST(Processes, DesktopOpenRunsXdgOpen) {
  TemporaryFolder folder;
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(runProcess(("mkfifo '" + fifo + "'").c_str(), true), 0);
  // A script named xdg-open writes its first argument into the fifo, so the test can read what
  // openWithDesktop passed on.
  writeWholeFile(folder.file("xdg-open"), "#!/bin/sh\necho \"$1\" > '" + fifo + "'\n");
  // owner_all includes the execute permission, which the shell needs in order to run the script.
  fs::permissions(folder.file("xdg-open"), fs::perms::owner_all);
  {
    // The test folder comes first in PATH, so this script is found before any installed xdg-open.
    ScopedVariable path("PATH", (folder.path() + ":/usr/bin:/bin").c_str());
    // The name contains a space and must reach the script as a single argument.
    ASSERT_TRUE(openWithDesktop("some document.txt"));
    std::ifstream in(fifo);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "some document.txt");
  }
  {
    // PATH names a folder that does not exist, so no xdg-open can be found.
    ScopedVariable path("PATH", folder.file("nothing").c_str());
    EXPECT_FALSE(openWithDesktop("x")) << "without xdg-open nothing can be opened";
  }
}

// The runtime log sits at a fixed name in a shared folder: it is appended to only when it is
// this user's own regular file, never through a link or another user's file.
TEST(Files, OwnFilesForAppendingAndNewFiles) {
  TemporaryFolder folder;
  const std::string victim = folder.file("victim");
  writeWholeFile(victim, "keep");
  // The link points at victim. None of the refusals below may change victim's contents, which are
  // checked at the end.
  fs::create_symlink(victim, folder.file("link"));
  EXPECT_EQ(openOwnFileForAppending(folder.file("link").c_str()), NO_FILE) << "a link is not followed";
  // createNewFile refuses a link as well as an existing file.
  EXPECT_EQ(createNewFile(folder.file("link").c_str()), NO_FILE);
  EXPECT_EQ(createNewFile(victim.c_str()), NO_FILE) << "a new file must not exist yet";
  EXPECT_EQ(createFileForWriting(folder.file("link").c_str()), NO_FILE) << "nor is a link written through";
  ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(openOwnFileForAppending(folder.file("fifo").c_str()), NO_FILE);
  EXPECT_EQ(openFileForAppending(folder.file("fifo").c_str()), NO_FILE) << "no reader: no waiting";
  EXPECT_EQ(openFileForReading(folder.file("fifo").c_str()), NO_FILE) << "no writer: no waiting";
  // entryKind describes the entry itself without following links: the link reports Link, not
  // RegularFile.
  EXPECT_EQ(entryKind(folder.file("fifo").c_str()), EntryKind::Other);
  EXPECT_EQ(entryKind(folder.file("link").c_str()), EntryKind::Link);
  EXPECT_EQ(entryKind(victim.c_str()), EntryKind::RegularFile);
  EXPECT_EQ(readWholeFile(victim), "keep");

  // log does not exist yet, so this call creates it. The second call further down appends to it,
  // which the "ab" check shows.
  FileHandle own = openOwnFileForAppending(folder.file("log").c_str());
  ASSERT_NE(own, NO_FILE);
  EXPECT_EQ(writeFile(own, "a", 1), 1);
  closeFile(own);
  own = openOwnFileForAppending(folder.file("log").c_str());
  ASSERT_NE(own, NO_FILE);
  EXPECT_EQ(writeFile(own, "b", 1), 1);
  closeFile(own);
  EXPECT_EQ(readWholeFile(folder.file("log")), "ab");
  // Another user's file: only a privileged test run can make one.
  if (::chown(folder.file("log").c_str(), 65534, 65534) == 0) {
    // Reached only when chown succeeded: the log now belongs to another user and must be refused.
    EXPECT_EQ(openOwnFileForAppending(folder.file("log").c_str()), NO_FILE);
  }
}

TEST(Environment, SetGetAndList) {
  EXPECT_TRUE(setEnvironmentVariable("VANTREL_FILES_TEST", "some value"));
  ASSERT_NE(getEnvironmentVariable("VANTREL_FILES_TEST"), nullptr);
  EXPECT_STREQ(getEnvironmentVariable("VANTREL_FILES_TEST"), "some value");
  std::vector<std::string> entries = environmentEntries();
  // environmentEntries delivers each variable as a "NAME=value" string.
  EXPECT_NE(std::find(entries.begin(), entries.end(), "VANTREL_FILES_TEST=some value"), entries.end());
  // A name that contains '=' and an empty name are both refused.
  EXPECT_FALSE(setEnvironmentVariable("A=B", "c"));
  EXPECT_FALSE(setEnvironmentVariable("", "c"));
  EXPECT_EQ(getEnvironmentVariable("VANTREL_FILES_TEST_UNSET"), nullptr);
  // Setting an empty value succeeds, and the variable then reads as null rather than as an empty
  // string.
  EXPECT_TRUE(setEnvironmentVariable("VANTREL_FILES_TEST", ""));
  EXPECT_EQ(getEnvironmentVariable("VANTREL_FILES_TEST"), nullptr) << "an empty value removes it";
}

}  // namespace
}  // namespace vantrel::platform
