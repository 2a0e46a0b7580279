// Lookups through carriers made by vantrel-pack: disk first, case and folders in requests,
// end-relative offsets, what each lookup hands out and when it stops being valid, disabled
// instances, damaged carriers, and the packer's own refusals.
#include "files/appended_archive.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "files/data_stream.h"
#include "files/file_channels.h"
#include "platform/files.h"
#include "tests/support/test_support.h"
#include "transforms/pack_codec.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readWholeFile;
using test::TemporaryFolder;
using test::writeWholeFile;

// Opens the name through DataStream, which the tests below feed both disk paths and memory names
// from resolveFileName, then reads all of its size bytes. The two markers tell a failed open from
// a failed read, and an empty stream returns "" without any read.
std::string contentsOf(const char* name) {
  DataStream stream;
  if (!stream.openRead(name)) return "<cannot open>";
  std::string bytes(static_cast<std::size_t>(stream.size), '\0');
  if (!bytes.empty() && !stream.readBytes(&bytes[0], stream.size)) return "<cannot read>";
  return bytes;
}

// Checked access: a carrier that is not what the test expects fails the test, not the process.
int32_t wordAt(const std::string& bytes, std::size_t at) {
  // Assembles a little-endian word starting from its last byte, so the bytes 01 02 03 04 give
  // 0x04030201. bytes.at throws std::out_of_range past the end, which gtest reports as a failure
  // of the test.
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return static_cast<int32_t>(value);
}

// Writes value as four little-endian bytes, the inverse of wordAt.
void putWord(std::string& bytes, std::size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// One directory entry as stored, with where its fields lie in the carrier.
struct StoredEntry {
  std::string name;
  int32_t offset = 0;
  int32_t storedSize = 0;
  std::size_t fieldsAt = 0;  // position of the offset word
};

// The last four bytes hold the directory's position, a negative one counted back from the end, so
// -40 in a 1000-byte carrier means 960. The directory is a run of entries, each a length byte,
// that many name bytes, an offset word and a stored-size word, ended by a zero length byte. Seven
// bytes are the smallest trailer: three magic bytes and the word.
std::vector<StoredEntry> directoryOf(const std::string& carrier) {
  const int64_t size = static_cast<int64_t>(carrier.size());
  if (size < 7) throw std::out_of_range("carrier without a trailer");
  const int32_t d = wordAt(carrier, carrier.size() - 4);
  std::size_t at = static_cast<std::size_t>(d < 0 ? size + d : d);
  std::vector<StoredEntry> entries;
  while (carrier.at(at) != 0) {
    StoredEntry entry;
    // The length byte is read unsigned, so a name holds 1 to 255 bytes and a zero byte ends the
    // loop.
    const std::size_t length = static_cast<uint8_t>(carrier.at(at++));
    entry.name = carrier.substr(at, length);
    at += length;
    entry.fieldsAt = at;
    entry.offset = wordAt(carrier, at);
    entry.storedSize = wordAt(carrier, at + 4);
    at += 8;
    entries.push_back(entry);
  }
  return entries;
}

class ArchiveLookup : public ::testing::Test {
 protected:
  // Each test starts with three inputs, a 27-byte font, a text of 5000 short repeating lines and
  // an empty file, plus a carrier holding just the 18 bytes of "the program itself";
  // createArchives runs before each test and releaseArchives after it.
  void SetUp() override {
    fs::create_directories(folder.file("src"));
    writeWholeFile(source("smalfont.png"), "PNG bytes of the small font");
    std::string large;
    for (int i = 0; i < 5000; ++i) large += "line " + std::to_string(i % 37) + "\n";
    writeWholeFile(source("Large.txt"), large);
    writeWholeFile(source("empty.dat"), "");
    writeWholeFile(carrierPath(), "the program itself");
    createArchives();
  }
  void TearDown() override { releaseArchives(); }

  std::string source(const std::string& name) const { return folder.file("src/" + name); }
  std::string carrierPath() const { return folder.file("carrier.bin"); }

  // Runs the vantrel-pack binary in the test folder, with the given arguments after its path.
  test::ProcessResult packer(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), test::binaryPath("vantrel-pack"));
    return test::runProcess(arguments, folder.path());
  }
  // Options come first, then the carrier and the three inputs, whose order gives the directory
  // order the tests index by: font, text, empty. An ASSERT inside a void helper only returns from
  // the helper, so callers wrap pack in ASSERT_NO_FATAL_FAILURE.
  void pack(std::vector<std::string> options = {}) const {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {carrierPath(), source("smalfont.png"), source("Large.txt"),
                                       source("empty.dat")});
    test::ProcessResult result = packer(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
  }
  // Points both archive instances at the carrier; as a later test shows, this also enables again
  // an instance that a lookup has disabled.
  void useCarrier() const { setArchiveFiles(carrierPath().c_str(), carrierPath().c_str()); }

  TemporaryFolder folder;
  char out[1024] = {};
};

TEST_F(ArchiveLookup, FindsEntriesByBaseNameWithoutRegardToCase) {
  ASSERT_NO_FATAL_FAILURE(pack());
  useCarrier();
  for (const char* request : {"smalfont.png", "Media/smalfont.png", "MEDIA/SMALFONT.PNG",
                              "a\\b/SmalFont.png", "/no/such/folder/smalfont.png"}) {
    SCOPED_TRACE(request);
    // true asks for the entry in memory, so out becomes a memory name; only the base name is
    // matched, without regard to case and after either kind of slash.
    ASSERT_EQ(resolveFileName(mainArchive(), request, out, true), 1);
    EXPECT_TRUE(isMemoryName(out));
    EXPECT_EQ(contentsOf(out), "PNG bytes of the small font");
  }
  ASSERT_EQ(resolveFileName(mainArchive(), "large.TXT", out, true), 1);
  EXPECT_EQ(contentsOf(out), readWholeFile(source("Large.txt")));
  ASSERT_EQ(resolveFileName(mainArchive(), "empty.dat", out, true), 1);
  EXPECT_EQ(contentsOf(out), "");
  EXPECT_EQ(resolveFileName(mainArchive(), "missing.png", out, true), 0);
  EXPECT_STREQ(out, "") << "a name missing from the directory leaves nothing";
  // A request with no base name, empty or ending in a slash, finds nothing.
  EXPECT_EQ(resolveFileName(mainArchive(), "", out, true), 0);
  EXPECT_EQ(resolveFileName(mainArchive(), "Media/", out, true), 0);
  // Lookups that miss leave the instance enabled.
  EXPECT_EQ(mainArchive()->enabled, 1);
}

TEST_F(ArchiveLookup, DiskWinsButAFolderOnDiskIsNotAFile) {
  ASSERT_NO_FATAL_FAILURE(pack());
  useCarrier();
  fs::create_directories(folder.file("Media"));
  writeWholeFile(folder.file("Media/smalfont.png"), "from disk");
  const std::string onDisk = folder.file("Media/smalfont.png");
  // A file that exists on disk wins over the archive.
  ASSERT_EQ(resolveFileName(mainArchive(), onDisk.c_str(), out, true), 1);
  EXPECT_EQ(std::string(out), onDisk) << "the disk file is handed back unchanged";

  // With backslashes and other case this path is still expected to reach the disk file, and it too
  // is handed back as written.
  const std::string wrongCase = folder.path() + "\\media\\SMALFONT.png";
  ASSERT_EQ(resolveFileName(mainArchive(), wrongCase.c_str(), out, true), 1);
  EXPECT_EQ(std::string(out), wrongCase);
  EXPECT_EQ(contentsOf(out), "from disk");

  fs::create_directories(folder.file("Folder/Large.txt"));
  ASSERT_EQ(resolveFileName(mainArchive(), folder.file("Folder/Large.txt").c_str(), out, true), 1);
  EXPECT_TRUE(isMemoryName(out)) << "a folder of that name sends the lookup to the archive";
}

TEST_F(ArchiveLookup, EndRelativeOffsetsFindTheSameEntries) {
  // With --from-end, the lookups below must give the same bytes as with offsets counted from the
  // start.
  ASSERT_NO_FATAL_FAILURE(pack({"--from-end"}));
  const std::string carrier = readWholeFile(carrierPath());
  EXPECT_LT(wordAt(carrier, carrier.size() - 4), 0);
  for (const StoredEntry& entry : directoryOf(carrier)) EXPECT_LT(entry.offset, 0) << entry.name;
  useCarrier();
  ASSERT_EQ(resolveFileName(mainArchive(), "smalfont.png", out, true), 1);
  EXPECT_EQ(contentsOf(out), "PNG bytes of the small font");
  // false asks for an extracted copy, so out names a real file that readWholeFile can open.
  ASSERT_EQ(resolveFileName(mainArchive(), "Large.txt", out, false), 1);
  EXPECT_EQ(readWholeFile(out), readWholeFile(source("Large.txt")));
}

TEST_F(ArchiveLookup, TheNextLookupReleasesWhatTheLastOneHandedOut) {
  ASSERT_NO_FATAL_FAILURE(pack());
  useCarrier();
  AppendedArchive* archive = mainArchive();
  ASSERT_EQ(resolveFileName(archive, "smalfont.png", out, true), 1);
  const uint8_t* block = nullptr;
  uint32_t size = 0;
  // parseMemoryName turns a memory name back into its block pointer and size; 27 is the length of
  // the font text.
  ASSERT_TRUE(parseMemoryName(out, &block, &size));
  EXPECT_EQ(block, archive->block.get()) << "the name designates the block the archive holds";
  EXPECT_EQ(size, 27u);
  ASSERT_EQ(resolveFileName(archive, "Large.txt", out, true), 1);
  ASSERT_TRUE(parseMemoryName(out, &block, &size));
  EXPECT_EQ(block, archive->block.get()) << "only the block of the second lookup is held";
  EXPECT_EQ(resolveFileName(archive, "nothing", out, true), 0);
  EXPECT_EQ(archive->block, nullptr) << "even a failed lookup releases the last block";

  // Extracted files: named after the temporary folder, "sbx", two letters and the entry.
  AppendedArchive* media = mediaArchive();
  ASSERT_EQ(resolveFileName(media, "LARGE.txt", out, false), 1);
  const std::string carrier = readWholeFile(carrierPath());
  StoredEntry large;
  for (const StoredEntry& entry : directoryOf(carrier))
    if (entry.name == "Large.txt") large = entry;
  std::string expected = platform::temporaryFolder() + "sbx";
  // The two letters come from the low bytes of the entry's offset and stored size, each taken mod
  // 26 from 'A': an offset of 300 has low byte 44, and 44 mod 26 is 18, giving 'S'.
  expected += static_cast<char>('A' + static_cast<uint8_t>(large.offset) % 26);
  expected += static_cast<char>('A' + static_cast<uint8_t>(large.storedSize) % 26);
  expected += "Large.txt";
  EXPECT_EQ(std::string(out), expected);
  EXPECT_EQ(std::string(media->tempFile), expected);
  EXPECT_EQ(readWholeFile(out), readWholeFile(source("Large.txt")));
  // An extracted lookup holds no block in memory; the temporary file takes its place.
  EXPECT_EQ(media->block, nullptr);
  const std::string first = out;
  ASSERT_EQ(resolveFileName(media, "smalfont.png", out, false), 1);
  EXPECT_FALSE(fs::exists(first)) << "the next lookup removes the previous temporary file";
  const std::string second = out;
  EXPECT_TRUE(fs::exists(second));
  // Resetting the archive files also removes the current temporary file.
  setArchiveFiles(carrierPath().c_str(), carrierPath().c_str());
  EXPECT_FALSE(fs::exists(second)) << "setArchiveFiles removes it too";
  ASSERT_EQ(resolveFileName(media, "smalfont.png", out, false), 1);
  // After releaseArchives the main instance is gone and mainArchive() returns null.
  releaseArchives();
  EXPECT_FALSE(fs::exists(std::string(out))) << "and so does the shutdown";
  EXPECT_EQ(mainArchive(), nullptr);
}

// A channel reading an archived file used to read freed memory as soon as any other name was
// resolved (a level read from the archive while the sprites it names are loaded). The channel
// shares the block for as long as it is open; the name itself ends with the next lookup.
TEST_F(ArchiveLookup, AChannelKeepsItsArchivedFileWhileOtherNamesAreResolved) {
  ASSERT_NO_FATAL_FAILURE(pack());
  useCarrier();
  // Between opening channel 1 and reading from it, two more entries are resolved, one through a
  // second channel and one directly.
  ASSERT_EQ(openFile(1, "Large.txt", 1), 1);
  ASSERT_EQ(resolveFileName(mainArchive(), "Large.txt", out, true), 1);
  const std::string oldName = out;
  ASSERT_EQ(openFile(2, "smalfont.png", 1), 1) << "another channel resolves another entry";
  ASSERT_EQ(resolveFileName(mainArchive(), "empty.dat", out, true), 1);
  std::string lines;
  StringValue line;
  // readFileLine gives each line without its line end, so the newline is added back for the
  // comparison.
  while (!endOfFile(1)) {
    readFileLine(1, line);
    lines.append(line.text(), line.length).append("\n");
  }
  EXPECT_EQ(lines, readWholeFile(source("Large.txt")));
  readFileLine(2, line);
  EXPECT_STREQ(line.text(), "PNG bytes of the small font");
  closeFile(1);
  closeFile(2);
  DataStream stale;
  EXPECT_FALSE(stale.openRead(oldName.c_str())) << "the name of a released lookup opens nothing";
}

TEST_F(ArchiveLookup, CarriersWithoutAnArchiveDisableTheInstanceUntilSetArchiveFiles) {
  useCarrier();
  AppendedArchive* archive = mainArchive();
  // The carrier still holds only the program's bytes, so this first lookup finds no archive.
  EXPECT_EQ(resolveFileName(archive, "Media/smalfont.png", out, true), 0);
  EXPECT_STREQ(out, "Media/smalfont.png") << "without an archive the name comes back";
  EXPECT_EQ(archive->enabled, 0);
  // Packing now adds an archive, but the disabled instance does not look again until useCarrier
  // resets it.
  ASSERT_NO_FATAL_FAILURE(pack());
  EXPECT_EQ(resolveFileName(archive, "smalfont.png", out, true), 0) << "disabled stays disabled";
  useCarrier();
  EXPECT_EQ(archive->enabled, 1);
  EXPECT_EQ(resolveFileName(archive, "smalfont.png", out, true), 1);

  // A carrier path that does not exist and an empty one each disable their instance.
  setArchiveFiles(folder.file("missing.bin").c_str(), "");
  EXPECT_EQ(resolveFileName(archive, "smalfont.png", out, true), 0);
  EXPECT_EQ(archive->enabled, 0) << "a missing carrier disables";
  EXPECT_EQ(resolveFileName(mediaArchive(), "smalfont.png", out, false), 0);
  EXPECT_EQ(mediaArchive()->enabled, 0) << "an empty carrier path disables";

  // The carrier may itself be a memory block.
  const std::string carrier = readWholeFile(carrierPath());
  // memoryName wraps the carrier's bytes in a memory name, and setArchiveFiles reads the archive
  // straight from that block.
  StringValue inMemory = memoryName(carrier.data(), static_cast<uint32_t>(carrier.size()));
  setArchiveFiles(inMemory.text(), inMemory.text());
  ASSERT_EQ(resolveFileName(archive, "smalfont.png", out, true), 1);
  EXPECT_EQ(contentsOf(out), "PNG bytes of the small font");
  // A null archive is accepted and only the disk is searched, so an archived name is not found.
  EXPECT_EQ(resolveFileName(nullptr, "smalfont.png", out, true), 0) << "no archive: disk only";
}

// Each case damages a packed carrier; the lookup of smalfont.png then ends as stated.
TEST_F(ArchiveLookup, DamagedCarriersEndTheLookupSafely) {
  ASSERT_NO_FATAL_FAILURE(pack());
  const std::string good = readWholeFile(carrierPath());
  const std::vector<StoredEntry> entries = directoryOf(good);
  ASSERT_EQ(entries.size(), 3u);
  const StoredEntry font = entries[0];
  const std::size_t size = good.size();
  // pack wrote offsets from the start, so the trailer word is the directory's position as it
  // stands.
  const std::size_t directoryAt = static_cast<std::size_t>(wordAt(good, size - 4));

  // Disabled: the trailer is rejected and the request comes back. NotFound: the instance stays
  // enabled, but the directory or the entry's range is unusable and out is empty. EmptyEntry: the
  // entry is found but reads as zero bytes.
  enum Outcome { Disabled, NotFound, EmptyEntry };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Outcome outcome;
  } cases[] = {
      {"carrier shorter than the trailer", [](std::string& c) { c = "sbX\1"; }, Disabled},
      {"wrong magic", [&](std::string& c) { c[size - 7] = 'S'; }, Disabled},
      {"directory offset past the end", [&](std::string& c) { putWord(c, size - 4, int32_t(size + 100)); },
       NotFound},
      {"directory offset before the start", [&](std::string& c) { putWord(c, size - 4, -int32_t(size) - 1); },
       NotFound},
      {"directory without its end", [&](std::string& c) { c.resize(directoryAt + 3); c += "sbX"; c += good.substr(size - 4); },
       NotFound},
      {"name length past the end",
       [&](std::string& c) {
         // The first entry's length byte becomes 240, far more than the bytes left before the
         // trailer.
         c.resize(directoryAt);
         c += '\xF0';
         c += "smalfont.png";
         c += "sbX";
         c += good.substr(size - 4);
       },
       NotFound},
      {"entry offset outside the carrier", [&](std::string& c) { putWord(c, font.fieldsAt, int32_t(size)); },
       NotFound},
      {"negative entry offset", [&](std::string& c) { putWord(c, font.fieldsAt, -5); }, NotFound},
      {"stored size beyond the carrier", [&](std::string& c) { putWord(c, font.fieldsAt + 4, int32_t(size)); },
       NotFound},
      {"negative stored size", [&](std::string& c) { putWord(c, font.fieldsAt + 4, -1); }, NotFound},
      {"decoded length the data cannot produce",
       [&](std::string& c) { putWord(c, static_cast<std::size_t>(font.offset), 0x7FFFFFFF); }, EmptyEntry},
      {"negative decoded length", [&](std::string& c) { putWord(c, static_cast<std::size_t>(font.offset), -8); },
       EmptyEntry},
      {"decoded length too small for the stream",
       [&](std::string& c) { putWord(c, static_cast<std::size_t>(font.offset), 3); }, EmptyEntry},
      {"stream cut short", [&](std::string& c) { putWord(c, font.fieldsAt + 4, font.storedSize - 2); },
       EmptyEntry},
      {"no room for the length", [&](std::string& c) { putWord(c, font.fieldsAt + 4, 3); }, EmptyEntry},
      {"garbage stream",
       [&](std::string& c) {
         // The first four bytes of an entry hold its decoded length, the word the cases above
         // rewrite at font.offset; this case keeps that word and fills the rest of the stream with
         // 0xFF.
         for (int32_t i = 4; i < font.storedSize; ++i) c[font.offset + i] = '\xFF';
       },
       EmptyEntry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = good;
    c.damage(damaged);
    writeWholeFile(carrierPath(), damaged);
    useCarrier();
    // Each damaged carrier is tried through both instances, the main one in memory and the media
    // one extracted to a file, and both must end the same way.
    for (bool keep : {true, false}) {
      AppendedArchive* archive = keep ? mainArchive() : mediaArchive();
      const int found = resolveFileName(archive, "Media/smalfont.png", out, keep);
      switch (c.outcome) {
        case Disabled:
          EXPECT_EQ(found, 0);
          EXPECT_EQ(archive->enabled, 0);
          EXPECT_STREQ(out, "Media/smalfont.png");
          break;
        case NotFound:
          EXPECT_EQ(found, 0);
          EXPECT_EQ(archive->enabled, 1);
          EXPECT_STREQ(out, "");
          break;
        case EmptyEntry:
          ASSERT_EQ(found, 1);
          EXPECT_EQ(contentsOf(out), "") << "a damaged entry is found but empty";
          break;
      }
    }
  }
}

// Packing the same inputs into a carrier that already holds an archive replaces it and says so;
// with the same inputs, the bytes come out identical.
TEST_F(ArchiveLookup, PackingAgainReplacesTheArchive) {
  ASSERT_NO_FATAL_FAILURE(pack());
  const std::string once = readWholeFile(carrierPath());
  const std::vector<StoredEntry> packed = directoryOf(once);
  int64_t storedTotal = 0;
  for (const StoredEntry& entry : packed) storedTotal += entry.storedSize;
  const std::string largeSize = std::to_string(fs::file_size(source("Large.txt")));
  // The report names each entry with its decoded size and gives the total of the stored sizes; its
  // close differs, ")" after a plain pack and ", offsets from the end)" after --from-end.
  const std::string appended = "vantrel-pack: appended 3 entries to " + carrierPath() + " (smalfont.png 27, Large.txt " +
                               largeSize + ", empty.dat 0 bytes; " + std::to_string(storedTotal) + " bytes stored";
  test::ProcessResult again = packer({carrierPath(), source("smalfont.png"), source("Large.txt"), source("empty.dat")});
  ASSERT_EQ(again.exitCode, 0) << again.standardError;
  EXPECT_EQ(again.standardOutput, "vantrel-pack: replaced the archive already in " + carrierPath() +
                                      " (3 entries)\n" + appended + ")\n")
      << "a replaced archive is said so, with its entry count";
  EXPECT_EQ(readWholeFile(carrierPath()), once) << "no second archive is stacked";
  test::ProcessResult fromEnd =
      packer({"--from-end", carrierPath(), source("smalfont.png"), source("Large.txt"), source("empty.dat")});
  ASSERT_EQ(fromEnd.exitCode, 0) << fromEnd.standardError;
  EXPECT_NE(fromEnd.standardOutput.find(appended + ", offsets from the end)\n"), std::string::npos)
      << fromEnd.standardOutput;
  // Only the offsets change with --from-end, so the carrier keeps its size, and its first 18 bytes
  // are still the program's.
  EXPECT_EQ(readWholeFile(carrierPath()).size(), once.size());
  EXPECT_EQ(readWholeFile(carrierPath()).substr(0, 18), "the program itself");

  // --list prints a header line, then one line per entry in directory order with its name, decoded
  // size and stored size.
  test::ProcessResult list = packer({"--list", carrierPath()});
  EXPECT_EQ(list.exitCode, 0);
  const std::vector<StoredEntry> entries = directoryOf(readWholeFile(carrierPath()));
  EXPECT_EQ(list.standardOutput,
            "name decoded-bytes stored-bytes\n"
            "smalfont.png 27 " + std::to_string(entries[0].storedSize) + "\nLarge.txt " +
                std::to_string(fs::file_size(source("Large.txt"))) + " " +
                std::to_string(entries[1].storedSize) + "\nempty.dat 0 " +
                std::to_string(entries[2].storedSize) + "\n");

  const std::string copy = folder.file("copy.bin");
  // -o writes the result to copy, whose archive holds only empty.dat, as the lookups below show.
  ASSERT_EQ(packer({"-o", copy, carrierPath(), source("empty.dat")}).exitCode, 0);
  EXPECT_EQ(readWholeFile(carrierPath()).size(), once.size()) << "-o leaves the carrier alone";
  setArchiveFiles(copy.c_str(), copy.c_str());
  EXPECT_EQ(resolveFileName(mainArchive(), "empty.dat", out, true), 1);
  EXPECT_EQ(resolveFileName(mainArchive(), "smalfont.png", out, true), 0)
      << "the copy holds only the new archive";
}

TEST_F(ArchiveLookup, PackerRefusesBadInputAndLeavesTheCarrierUnchanged) {
  // owner_all gives the carrier the owner's execute bit, so the check below can see whether
  // packing keeps it.
  fs::permissions(carrierPath(), fs::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(pack());
  EXPECT_EQ(fs::status(carrierPath()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
      << "the carrier stays executable";
  const std::string before = readWholeFile(carrierPath());
  fs::create_directories(folder.file("other"));
  // A second input whose base name differs from smalfont.png only in case, so the two collide as
  // entry names.
  writeWholeFile(folder.file("other/SMALFONT.png"), "x");
  // A 256-byte base name, one more than a length byte can hold.
  const std::string longName = folder.path() + "/" + std::string(256, 'n');
  // The exit codes are those --help documents.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    int exitCode;
  } cases[] = {
      {{carrierPath(), source("smalfont.png"), folder.file("other/SMALFONT.png")}, "entry name", 4},
      {{carrierPath(), source("smalfont.png"), folder.file("nowhere.txt")}, "cannot read", 1},
      {{carrierPath(), folder.path()}, "cannot read", 1},
      // A regular file whose reads fail (the kernel refuses to read address 0 of a process).
      {{carrierPath(), "/proc/self/mem"}, "cannot read /proc/self/mem", 1},
      {{"/proc/self/mem", source("smalfont.png")}, "cannot read carrier", 1},
      {{carrierPath(), longName}, "255", 4},
      {{folder.file("no-carrier"), source("smalfont.png")}, "cannot read carrier", 1},
      {{"--list", folder.file("src/empty.dat")}, "holds no archive", 3},
      {{"--bogus", carrierPath(), source("empty.dat")}, "usage:", 2},
      {{"--list", carrierPath(), carrierPath()}, "usage:", 2},
  };
  // After every refused run the carrier must still hold exactly its old bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    test::ProcessResult result = packer(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.standardError.find(c.message), std::string::npos) << result.standardError;
    EXPECT_EQ(readWholeFile(carrierPath()), before);
  }
  EXPECT_NE(packer({carrierPath()}).exitCode, 0) << "no files to pack is a usage error";
  // A refused run leaves no temporary file beside the carrier.
  EXPECT_FALSE(fs::exists(carrierPath() + ".vantrel-pack-tmp"));

  // A directory that names bytes of the program itself (an entry at offset 0, say) used to
  // cut the program away; one with a gap before its directory would lose the gap's bytes.
  {
    // Each case rewrites a field of the packed directory so that the archive no longer follows the
    // program's bytes in one piece; the packer must then refuse to replace it.
    const std::vector<StoredEntry> entries = directoryOf(before);
    struct Hostile {
      const char* what;
      std::function<void(std::string&)> damage;
    } hostile[] = {
        {"entry at offset 0", [&](std::string& c) { putWord(c, entries[0].fieldsAt, 0); }},
        {"entry in the program's bytes, sized to reach the next one",
         [&](std::string& c) {
           // Moves the first entry to byte 2, inside the program's bytes, and sizes it to end
           // where the second entry starts.
           putWord(c, entries[0].fieldsAt, 2);
           putWord(c, entries[0].fieldsAt + 4, entries[1].offset - 2);
         }},
        {"entries overlapping", [&](std::string& c) { putWord(c, entries[1].fieldsAt, entries[0].offset); }},
        {"a gap before the directory",
         [&](std::string& c) { putWord(c, entries[2].fieldsAt + 4, entries[2].storedSize - 1); }},
    };
    for (const Hostile& h : hostile) {
      SCOPED_TRACE(h.what);
      std::string damaged = before;
      h.damage(damaged);
      writeWholeFile(carrierPath(), damaged);
      test::ProcessResult result = packer({carrierPath(), source("empty.dat")});
      // 3 is the exit code --help gives to a CARRIER problem.
      EXPECT_EQ(result.exitCode, 3);
      EXPECT_NE(result.standardError.find("not replacing it"), std::string::npos) << result.standardError;
      EXPECT_EQ(readWholeFile(carrierPath()), damaged) << "the carrier stays as it was";
    }
  }

  // An archive whose directory does not hold together is not replaced blindly.
  std::string broken = before;
  // The directory position now lies at twice the carrier's size, far outside it.
  putWord(broken, broken.size() - 4, int32_t(broken.size()) * 2);
  writeWholeFile(carrierPath(), broken);
  test::ProcessResult result = packer({carrierPath(), source("empty.dat")});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(readWholeFile(carrierPath()), broken);
}

// A carrier laid out the way another packer may write the format: the directory before the
// entries, entries out of directory order with bytes between them, two entries sharing their
// bytes, two names differing only in case, a name of 255 bytes, an empty entry, and streams
// from other LZO1X compressors (a literal-only stream written by hand, LZO1X-999). Every
// entry reads back byte for byte, with offsets from the start and from the end alike, and
// the packer lists the archive.
TEST_F(ArchiveLookup, ArchivesFromAnotherPackerReadBackByteForByte) {
  // lzo_init must succeed before any LZO compressor runs.
  ASSERT_EQ(lzo_init(), LZO_E_OK);
  auto header = [](std::size_t n) {
    std::string word(4, '\0');
    putWord(word, 0, static_cast<int32_t>(n));
    return word;
  };
  // One literal run and the end-of-stream marker: the simplest standard LZO1X stream.
  auto literalEntry = [&](const std::string& bytes) {
    // In LZO1X a first byte of 17 plus n starts with a literal run of n bytes, so the 25 bytes of
    // notes get 42; that form holds only while n stays small, as it does for the short texts here.
    return header(bytes.size()) + static_cast<char>(17 + bytes.size()) + bytes + std::string("\x11\0\0", 3);
  };
  std::string big;
  // Mostly a cycle of seven letters, with a run of varied bytes in every 251, so the data has both
  // repeats and varied stretches.
  for (int i = 0; i < 100000; ++i) big += static_cast<char>(i % 251 < 200 ? 'a' + i % 7 : (i * 13) & 0xFF);
  std::string bigEntry = header(big.size());
  {
    // big.size() + big.size() / 16 + 64 + 3 is the output bound LZO gives for data that does not
    // compress.
    std::vector<uint8_t> packed(big.size() + big.size() / 16 + 64 + 3);
    std::vector<uint8_t> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint packedSize = 0;
    ASSERT_EQ(lzo1x_999_compress(reinterpret_cast<const uint8_t*>(big.data()), big.size(), packed.data(),
                                 &packedSize, work.data()),
              LZO_E_OK);
    bigEntry.append(reinterpret_cast<const char*>(packed.data()), packedSize);
  }
  const std::string notes = "hello from another packer";
  const std::string second = "the second entry of that name";
  const std::string longName(255, 'k');
  // Blob 2 is an empty entry: a decoded length of 0 followed directly by the end marker.
  const std::string blobs[] = {bigEntry, literalEntry(notes), header(0) + std::string("\x11\0\0", 3),
                               literalEntry(second), literalEntry("long name")};
  struct Listed {
    std::string name;
    int blob;
  };
  // Notes.TXT and alias.bin share blob 1, and notes.txt differs from Notes.TXT only in case; the
  // request NOTES.txt below expects blob 1, the first matching name in directory order. The blobs
  // are stored 0 to 4, while the directory names them 1, 3, 1, 4, 0, 2.
  const std::vector<Listed> directory = {{"Notes.TXT", 1}, {"notes.txt", 3}, {"alias.bin", 1},
                                         {longName, 4},    {"big.dat", 0},    {"zero.dat", 2}};
  const std::string program = "#!the program's own bytes\n";
  // One byte for the ending zero, then per entry a length byte, the name and two words.
  std::size_t directorySize = 1;
  for (const Listed& entry : directory) directorySize += 1 + entry.name.size() + 8;
  const std::string between = "--";
  std::size_t blobAt[5];
  // The blobs start after the program and the directory, each after the two bytes of between.
  std::size_t at = program.size() + directorySize;
  for (int i = 0; i < 5; ++i) {
    at += between.size();
    blobAt[i] = at;
    at += blobs[i].size();
  }
  // The 7 trailer bytes are the three magic bytes and the directory word.
  const int64_t total = static_cast<int64_t>(at + 7);

  for (bool fromEnd : {false, true}) {
    SCOPED_TRACE(fromEnd ? "offsets from the end" : "offsets from the start");
    // Counted from the end, a position becomes position minus total, so the directory at byte 26,
    // just past the 26 program bytes, is stored as 26 - total.
    auto offset = [&](std::size_t position) { return static_cast<int32_t>(fromEnd ? position - total : position); };
    std::string carrier = program;
    for (const Listed& entry : directory) {
      carrier += static_cast<char>(entry.name.size());
      carrier += entry.name;
      // Two zero words hold the places that the next two lines fill with the blob's offset and
      // stored size.
      carrier += header(0) + header(0);
      putWord(carrier, carrier.size() - 8, offset(blobAt[entry.blob]));
      putWord(carrier, carrier.size() - 4, static_cast<int32_t>(blobs[entry.blob].size()));
    }
    carrier += '\0';
    for (const std::string& blob : blobs) carrier += between + blob;
    carrier += "sbX" + header(0);
    // The directory position is the program's size, so the directory comes right after the program
    // and before every entry.
    putWord(carrier, carrier.size() - 4, offset(program.size()));
    ASSERT_EQ(static_cast<int64_t>(carrier.size()), total);
    writeWholeFile(carrierPath(), carrier);
    useCarrier();

    const std::pair<std::string, std::string> expected[] = {
        {"NOTES.txt", notes}, {"Media/alias.BIN", "hello from another packer"}, {"big.dat", big},
        {"zero.dat", ""},     {"x\\" + longName, "long name"}};
    for (const auto& [request, bytes] : expected) {
      SCOPED_TRACE(request.substr(0, 20));
      ASSERT_EQ(resolveFileName(mainArchive(), request.c_str(), out, true), 1);
      EXPECT_EQ(contentsOf(out), bytes);
      // An extracted file's name gets five more characters, past what a file name may hold.
      if (request.size() > 250) continue;
      ASSERT_EQ(resolveFileName(mediaArchive(), request.c_str(), out, false), 1);
      EXPECT_EQ(readWholeFile(out), bytes);
    }

    test::ProcessResult list = packer({"--list", carrierPath()});
    EXPECT_EQ(list.exitCode, 0) << list.standardError;
    std::string listed = "name decoded-bytes stored-bytes\n";
    for (const Listed& entry : directory) {
      const std::string& blob = blobs[entry.blob];
      // The decoded column is the length word at the start of each blob; alias.bin lists blob 1
      // again.
      listed += entry.name + " " + std::to_string(wordAt(blob, 0)) + " " + std::to_string(blob.size()) + "\n";
    }
    EXPECT_EQ(list.standardOutput, listed);
  }
}

// Another packer may write its directory first and the entries after it. The packer
// replaces such an archive when its directory and entries fill it without a gap, so the
// result is what packing the bare program gives; with bytes between them it is refused.
TEST_F(ArchiveLookup, PackerReplacesAnArchiveWhoseDirectoryComesFirst) {
  const std::string program = "#!the program's own bytes\n";
  auto header = [](std::size_t n) {
    std::string word(4, '\0');
    putWord(word, 0, static_cast<int32_t>(n));
    return word;
  };
  // The first bytes 0x14 and 0x16 are 17 plus 3 and 17 plus 5, literal runs of "abc" and "hello"
  // in the form literalEntry uses above.
  const std::string first = header(3) + "\x14" "abc" + std::string("\x11\0\0", 3);
  const std::string second = header(5) + "\x16" "hello" + std::string("\x11\0\0", 3);
  auto carrierWith = [&](const std::string& between) {
    // Two entries of a length byte, a five-byte name and two words, plus the ending zero: 29
    // bytes.
    const std::size_t directorySize = (1 + 5 + 8) * 2 + 1;
    const std::size_t firstAt = program.size() + directorySize + between.size();
    const std::size_t secondAt = firstAt + first.size() + between.size();
    std::string carrier = program;
    for (const auto& [name, at, size] : {std::tuple<std::string, std::size_t, std::size_t>{"a.txt", firstAt, first.size()},
                                         {"b.txt", secondAt, second.size()}}) {
      carrier += '\5' + name + header(at) + header(size);
    }
    // Here too the directory position is the program's size, ahead of both entries.
    carrier += '\0' + between + first + between + second + "sbX" + header(program.size());
    return carrier;
  };
  writeWholeFile(carrierPath(), carrierWith(""));
  useCarrier();
  ASSERT_EQ(resolveFileName(mainArchive(), "b.txt", out, true), 1);
  EXPECT_EQ(contentsOf(out), "hello");

  const std::string bare = folder.file("bare.bin");
  writeWholeFile(bare, program);
  // Packing the bare program gives the bytes the replaced carrier must equal.
  ASSERT_EQ(packer({bare, source("smalfont.png")}).exitCode, 0);
  test::ProcessResult replaced = packer({carrierPath(), source("smalfont.png")});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.standardError;
  EXPECT_NE(replaced.standardOutput.find("replaced the archive already in " + carrierPath() + " (2 entries)"),
            std::string::npos)
      << replaced.standardOutput;
  EXPECT_EQ(readWholeFile(carrierPath()), readWholeFile(bare)) << "the program's bytes and the new archive only";

  // Two bytes between the directory and each entry leave gaps, so the packer refuses to replace
  // this archive.
  const std::string gapped = carrierWith("--");
  writeWholeFile(carrierPath(), gapped);
  test::ProcessResult refused = packer({carrierPath(), source("smalfont.png")});
  EXPECT_EQ(refused.exitCode, 3);
  EXPECT_NE(refused.standardError.find("not replacing it"), std::string::npos) << refused.standardError;
  EXPECT_EQ(readWholeFile(carrierPath()), gapped);
}

// --help explains the options, the --list columns and every exit code, and exits with 0.
TEST_F(ArchiveLookup, PackerHelpExplainsOptionsColumnsAndExitCodes) {
  // Both spellings of the option must print the full help and exit with 0.
  for (const char* option : {"--help", "-h"}) {
    test::ProcessResult help = packer({option});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"usage: vantrel-pack", "--from-end", "counted back from the end", "--list",
                             "header line", "decoded", "stored", "Exit codes: 0", "1 a file", "2 the command line",
                             "3 CARRIER", "4 a file"}) {
      EXPECT_NE(help.standardOutput.find(part), std::string::npos) << part;
    }
  }
}

}  // namespace
}  // namespace vantrel
