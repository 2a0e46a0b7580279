// Settings files: the loader's line rules, first-namesake lookups, changes with removal by
// moving the last element, write-back, memory names that are never written, and the old file
// surviving a write-back that fails (blocked or on a full disk).
#include "files/settings_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/appended_archive.h"
#include "files/data_stream.h"
#include "files/file_replacement.h"
#include "platform/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TemporaryFolder;
using test::writeWholeFile;

// The sections in order as "[name]key=value|key=value|" for comparing whole contents.
std::string dump(const SettingsFile& settings) {
  // Sections and entries are walked in their stored order, so the dump also shows reordering
  // caused by removals, and a section with no entries appears as its bracketed name alone.
  std::string text;
  for (const SettingsSection& section : settings.sections) {
    text += "[" + std::string(section.name.text()) + "]";
    for (const SettingsEntry& entry : section.entries)
      text += std::string(entry.key.text()) + "=" + entry.value.text() + "|";
  }
  return text;
}

// The text is loaded through a memoryName of its bytes instead of a path, and the result is
// returned as a dump so each case compares one string.
std::string loadFromMemory(const std::string& text, SettingsFile& settings) {
  settings.loadSettings(memoryName(text.data(), static_cast<uint32_t>(text.size())).text());
  return dump(settings);
}

TEST(SettingsLoader, LineRules) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  // An empty expected dump means no section survived the load. Worked example: "[ Two Words ]"
  // gives "[Two]" because leading blanks are skipped and the name stops at the first blank. In the
  // comments case, "  k = v ; not a comment" keeps "v ; not a comment" because ';' starts a
  // comment only as a line's first non-blank character.
  const Case cases[] = {
      {"keys keep their spelling, trailing blanks stay", "[Video]\r\nWidth = 800\r\nheight=600 \r\n",
       "[Video]Width=800|height=600 |"},
      {"a blank ends a section name", "[ Two Words ]\nk=v\n", "[Two]k=v|"},
      {"a missing bracket", "[Name\nk=v\n", "[Name]k=v|"},
      {"a bracket inside stays", "[Name]x\nk=v\n", "[Name]x]k=v|"},
      {"no '=', key alone, nothing after '='", "[S]\nkey value\nkey\nkey =\nkey=  \t\n", ""},
      {"a header without entries vanishes", "[Empty]\n[Full]\nk=v\n", "[Full]k=v|"},
      {"repeated headers and keys are kept", "[A]\nk=1\n[A]\nk=2\nm=3\nk=4\n", "[A]k=1|[A]k=2|m=3|k=4|"},
      {"entries before any header", "k=v\n[S]\nj=w\n", "[]k=v|[S]j=w|"},
      {"an empty header keeps the section name", "[S]\na=1\n[]\nb=2\n", "[S]a=1|[S]b=2|"},
      {"comments, blanks and indentation", "; note\n\n \t  \r\n  [S]\n\t; k=v\n  k = v ; not a comment\n",
       "[S]k=v ; not a comment|"},
      {"control bytes at the end go", "[S]\nk=v\x01\x02\r\n", "[S]k=v|"},
      {"a value of control bytes is none", "[S]\nk=\x01\nj=w\n", "[S]j=w|"},
      {"value starts after the first '='", "[S]\nk==a=b\n", "[S]k==a=b|"},
      {"an empty key", "[S]\n=v\n", "[S]=v|"},
      {"no line end at the end", "[S]\nk=v", "[S]k=v|"},
  };
  for (const Case& c : cases) {
    SettingsFile settings;
    EXPECT_EQ(loadFromMemory(c.text, settings), c.expected) << c.what;
    // Loading alone never counts as a change.
    EXPECT_EQ(settings.modified, 0);
  }
}

TEST(SettingsLoader, LinesLongerThan1024AreCut) {
  // The line is "k=" plus 1100 'v's, which is 1102 characters. Only 1024 of them are kept, so the
  // value is 1024 - 2 = 1022 long. The remaining 78 'v's are read as a further line with no '=',
  // and that line is dropped.
  std::string text = "[S]\nk=" + std::string(1100, 'v') + "\n";
  SettingsFile settings;
  loadFromMemory(text, settings);
  ASSERT_EQ(settings.sections.size(), 1u);
  ASSERT_EQ(settings.sections[0].entries.size(), 1u) << "the cut-off rest has no '='";
  EXPECT_EQ(settings.sections[0].entries[0].value.length, 1022u);
}

TEST(SettingsLookup, FirstNamesakesWinWithoutRegardToCase) {
  // Section and key names match without regard to case, and each lookup stops at the first
  // matching section and the first matching key. So "K" in [A] gives 1, not 5, and "m", which
  // exists only in the second [A], falls back to the default.
  SettingsFile settings;
  loadFromMemory("[Video]\nWidth = 800\n[A]\nk=1\nk=5\n[A]\nk=2\nm=3\n", settings);
  EXPECT_STREQ(settings.getSetting("video", "WIDTH", "x").text(), "800");
  EXPECT_STREQ(settings.getSetting("a", "K", "d").text(), "1");
  EXPECT_STREQ(settings.getSetting("A", "m", "d").text(), "d") << "the second [A] is never consulted";
  EXPECT_STREQ(settings.getSetting("Audio", "k", "none").text(), "none");
}

TEST(SettingsChanges, PutRemoveAndModifiedFlag) {
  SettingsFile settings;
  loadFromMemory("[A]\na=1\n[B]\nb=1\n[C]\nc=1\nd=2\ne=3\n", settings);
  // An empty value removes a key. Here the key is absent, so the only effect is the new empty
  // section, and that leaves modified at 0.
  settings.putSetting("s", "k", "");
  EXPECT_EQ(dump(settings), "[A]a=1|[B]b=1|[C]c=1|d=2|e=3|[s]") << "an empty section appears";
  EXPECT_EQ(settings.modified, 0) << "that alone is no change";

  settings.putSetting("c", "C", "10");
  EXPECT_EQ(settings.modified, 1);
  // Removing "c" from [C] = c, d, e moves the last entry, e, into the freed slot instead of
  // shifting d up.
  settings.putSetting("C", "c", "");
  EXPECT_EQ(dump(settings), "[A]a=1|[B]b=1|[C]e=3|d=2|[s]") << "the last entry moved into the gap";
  settings.putSetting("c", "New", "x");
  // An empty key removes the whole section. The last section, [s], takes the freed first slot.
  settings.putSetting("a", "", "anything");
  EXPECT_EQ(dump(settings), "[s][B]b=1|[C]e=3|d=2|New=x|") << "the last section moved into the gap";
  // Removing a section that does not exist leaves the store as it was.
  settings.putSetting("none", "", "x");
  EXPECT_EQ(dump(settings), "[s][B]b=1|[C]e=3|d=2|New=x|");
}

TEST(SettingsStore, MemoryNamesAreNeverWritten) {
  TemporaryFolder folder;
  std::string previous = platform::currentFolder();
  // The current folder is the empty temporary folder, so anything written under a relative name
  // would land there and make the final is_empty check fail.
  ASSERT_TRUE(platform::setCurrentFolder(folder.path().c_str()));
  const std::string text = "[S]\nk=v\n";
  StringValue name = memoryName(text.data(), static_cast<uint32_t>(text.size()));
  openSettings(name);
  EXPECT_STREQ(getSetting("s", "k", "d").text(), "v");
  putSetting("S", "k", "changed");
  EXPECT_STREQ(getSetting("s", "k", "d").text(), "changed");
  // Closing the store makes later lookups return the default. The change made through the memory
  // name is not kept anywhere.
  openSettings("");
  EXPECT_STREQ(getSetting("s", "k", "d").text(), "d");
  {
    // A private store is written back when it is destroyed, as APrivateFileWritesBackWhenDestroyed
    // shows, but a memory name is never written even then.
    SettingsFile direct;
    direct.loadSettings(name.text());
    direct.putSetting("S", "k", "again");
  }
  platform::setCurrentFolder(previous.c_str());
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

class SettingsOnDisk : public ::testing::Test {
 protected:
  // Closing the global store writes back any pending change and leaves no store open for the next
  // test.
  void TearDown() override { openSettings(""); }
  StringValue path(const char* name) const { return StringValue(folder_.file(name).c_str()); }
  std::string read(const char* name) const { return readWholeFile(folder_.file(name)); }
  TemporaryFolder folder_;
};

TEST_F(SettingsOnDisk, RoundTrip) {
  writeWholeFile(folder_.file("game.ini"), "; comment\r\n[Video]\r\nWidth = 800\r\n\r\n[Empty]\r\n");
  StringValue game = path("game.ini");
  openSettings(game);
  // The first spellings in the file, [Video] and Width, are kept even though the put uses other
  // cases.
  putSetting("VIDEO", "width", "1024");
  putSetting("Sound", "Volume", "7");
  putSetting("Sound", "Muted", "no");
  putSetting("Later", "x", "");
  openSettings("");
  // The write-back drops the comment, blank lines and the empty [Empty], writes "key=value" with
  // no blanks around '=', and ends each line with CRLF.
  EXPECT_EQ(read("game.ini"), "[Video]\r\nWidth=1024\r\n[Sound]\r\nVolume=7\r\nMuted=no\r\n[Later]\r\n")
      << "first spellings kept, the empty section written as its header alone";
  openSettings(game);
  EXPECT_STREQ(getSetting("video", "WIDTH", "x").text(), "1024");
  EXPECT_STREQ(getSetting("sound", "muted", "x").text(), "no");
  // Putting the value the key already holds still causes a rewrite. That rewrite is what shows
  // that [Later], which had no entries, was dropped by the reload.
  putSetting("Video", "Width", "1024");
  openSettings("");
  EXPECT_EQ(read("game.ini"), "[Video]\r\nWidth=1024\r\n[Sound]\r\nVolume=7\r\nMuted=no\r\n")
      << "[Later] was dropped by the load";
}

TEST_F(SettingsOnDisk, UnchangedStoresAreNotWritten) {
  writeWholeFile(folder_.file("a.ini"), "[S]\r\nk = v\r\n");
  openSettings(path("a.ini"));
  // An empty-value put of a missing key is no change, so a.ini keeps its original spacing, and
  // b.ini, opened without changes, is never created.
  putSetting("T", "k", "");
  openSettings(path("b.ini"));
  EXPECT_EQ(read("a.ini"), "[S]\r\nk = v\r\n");
  EXPECT_FALSE(test::fileExists(folder_.file("b.ini")));
}

TEST_F(SettingsOnDisk, AMissingFileIsCreatedOnSave) {
  StringValue fresh = path("fresh.ini");
  openSettings(fresh);
  EXPECT_STREQ(getSetting("S", "k", "default").text(), "default");
  putSetting("S", "k", "v");
  // The store is written while it stays open, as happens when the program ends.
  flushLineAndSettingsFiles();
  EXPECT_EQ(read("fresh.ini"), "[S]\r\nk=v\r\n") << "written at program end";
}

TEST_F(SettingsOnDisk, APrivateFileWritesBackWhenDestroyed) {
  {
    SettingsFile settings;
    settings.loadSettings(path("own.ini").text());
    // An empty section name is written as "[]".
    settings.putSetting("", "k", "v");
  }
  EXPECT_EQ(read("own.ini"), "[]\r\nk=v\r\n");
}

TEST_F(SettingsOnDisk, AFailedWriteBackLeavesTheOldFile) {
  writeWholeFile(folder_.file("keep.ini"), "[S]\r\nk=old\r\n");
  std::string temporary = folder_.file("keep.ini") + FileReplacement::TEMPORARY_SUFFIX;
  // A non-empty folder at the temporary name blocks the write-back. The old file must then stay as
  // it was, and the blocker must be left in place.
  fs::create_directory(temporary);
  writeWholeFile(temporary + "/blocker", "x");
  StringValue keep = path("keep.ini");
  openSettings(keep);
  putSetting("S", "k", "new");
  openSettings("");
  EXPECT_EQ(read("keep.ini"), "[S]\r\nk=old\r\n");
  EXPECT_TRUE(test::fileExists(temporary + "/blocker")) << "the blocking folder is left alone";

  // With the block gone, the same change is written, and nothing remains at the temporary name
  // afterwards.
  fs::remove_all(temporary);
  openSettings(keep);
  putSetting("S", "k", "new");
  openSettings("");
  EXPECT_EQ(read("keep.ini"), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(test::fileExists(temporary));
}

TEST_F(SettingsOnDisk, AnEmptyFolderInThePlaceOfTheFileIsReplaced) {
  // The folder is empty, so the write-back can put a file in its place.
  fs::create_directory(folder_.file("dir.ini"));
  openSettings(path("dir.ini"));
  putSetting("S", "k", "v");
  openSettings("");
  EXPECT_EQ(read("dir.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(SettingsOnDisk, AFileShippedInTheArchiveIsReadButNeverWritten) {
  fs::create_directory(folder_.file("src"));
  writeWholeFile(folder_.file("src/shipped.ini"), "[Video]\r\nWidth=640\r\n");
  const std::string carrier = folder_.file("carrier.bin");
  writeWholeFile(carrier, "the program itself");
  // The pack tool appends src/shipped.ini to the carrier file. setArchiveFiles then points archive
  // lookups at that carrier, which comes after createArchives and before releaseArchives.
  test::ProcessResult packed =
      test::runProcess({test::binaryPath("vantrel-pack"), carrier, folder_.file("src/shipped.ini")}, folder_.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.standardError;
  createArchives();
  setArchiveFiles(carrier.c_str(), carrier.c_str());
  std::string previous = platform::currentFolder();
  ASSERT_TRUE(platform::setCurrentFolder(folder_.path().c_str()));

  openSettings("shipped.ini");
  EXPECT_STREQ(getSetting("video", "width", "none").text(), "640");
  // The change is visible in memory, but neither the flush nor the close writes it into the
  // current folder or back into the source file.
  putSetting("Video", "Width", "800");
  EXPECT_STREQ(getSetting("video", "width", "none").text(), "800");
  openSettings("");
  flushLineAndSettingsFiles();

  platform::setCurrentFolder(previous.c_str());
  releaseArchives();
  EXPECT_FALSE(test::fileExists(folder_.file("shipped.ini"))) << "nothing is written beside the program";
  EXPECT_EQ(read("src/shipped.ini"), "[Video]\r\nWidth=640\r\n");
}

// The child side of FullDisk.OldSettingsFileSurvives, run with a small tmpfs of its own.
TEST(FullDisk, SettingsChildSide) {
  const char* folder = platform::getEnvironmentVariable("VANTREL_FULL_DISK_FOLDER");
  // This side runs only when the parent test sets the folder variable. Otherwise it is skipped.
  if (!folder) GTEST_SKIP() << "child side only";
  std::string file = std::string(folder) + "/keep.ini";
  writeWholeFile(file, "[S]\r\nk=old\r\n");
  std::string filler = std::string(folder) + "/filler";
  // fillFileSystem leaves the disk full, and the filler file is what later frees the space again.
  ASSERT_TRUE(test::fillFileSystem(folder));

  StringValue keep = file.c_str();
  openSettings(keep);
  // 100 values of 500 bytes, about 50 KB, cannot be written to the full disk. The old file must
  // survive and no temporary file may be left behind.
  for (int i = 0; i < 100; ++i) putSetting("S", ("key" + std::to_string(i)).c_str(), std::string(500, 'v').c_str());
  openSettings("");
  EXPECT_EQ(readWholeFile(file), "[S]\r\nk=old\r\n") << "the disk was full: the old file stays";
  EXPECT_FALSE(test::fileExists(file + FileReplacement::TEMPORARY_SUFFIX));

  platform::deleteFile(filler.c_str());
  openSettings(keep);
  putSetting("S", "k", "room again");
  openSettings("");
  EXPECT_EQ(readWholeFile(file), "[S]\r\nk=room again\r\n");
}

TEST(FullDisk, OldSettingsFileSurvives) {
  // The parent runs SettingsChildSide on a small tmpfs so that filling the disk affects nothing
  // else.
  test::expectPassesOnSmallTmpfs("FullDisk.SettingsChildSide");
}

}  // namespace
}  // namespace vantrel
