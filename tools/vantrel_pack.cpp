// vantrel-pack: appends data files to a carrier (normally a built program) as the archive that
// resolveFileName reads, replaces an archive already there, and lists an archive's entries.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/string_commands.h"
#include "files/appended_archive.h"
#include "files/archive_directory.h"
#include "transforms/pack_codec.h"

namespace fs = std::filesystem;
using vantrel::ARCHIVE_MAGIC;
using vantrel::ARCHIVE_MAX_NAME_LENGTH;
using vantrel::ARCHIVE_TRAILER_SIZE;

namespace {

using Bytes = std::vector<uint8_t>;

// Offsets and sizes are written as 32-bit signed words, so the whole packed output is capped at
// INT32_MAX bytes. The cap is checked after each entry and again once the directory size is known.
constexpr int64_t MAX_CARRIER_SIZE = INT32_MAX;

// An entry being written.
struct Entry {
  // The base name as stored in the directory, in its original letter case.
  std::string name;
  int64_t start = 0;  // from the carrier's start
  // Length of the encoded bytes written for this entry.
  int32_t storedSize = 0;
  // Used only for the summary printed after a successful write.
  int64_t decodedSize = 0;
};

// Exit codes, as --help lists them.
constexpr int EXIT_OK = 0;
constexpr int EXIT_IO = 1;        // a file could not be read or written
constexpr int EXIT_USAGE = 2;     // the command line is not understood
constexpr int EXIT_DAMAGED = 3;   // no archive to list, or one that does not hold together
constexpr int EXIT_REFUSED = 4;   // an input cannot become an entry (name, size)

const char* const USAGE =
    "usage: vantrel-pack [--from-end] [-o OUT] CARRIER FILE...\n"
    "       vantrel-pack --list CARRIER\n"
    "       vantrel-pack --help\n";

// --help prints USAGE and then this text to standard output; usage errors print only USAGE, to
// standard error.
const char* const HELP =
    "\n"
    "Appends FILEs to CARRIER (normally a program built on Vantrel) as the archive its loaders\n"
    "look into when a file is not found on disk. Each file becomes an entry named by its base\n"
    "name (what follows the last '/' or '\\'), compressed with LZO1X. Lookups ignore folders and\n"
    "letter case, so names that differ only in case are refused. An archive already appended\n"
    "to CARRIER is replaced, not stacked; the program's own bytes are never touched, and an old\n"
    "archive that is not verifiably its directory and entries and nothing else is refused.\n"
    "\n"
    "  -o OUT      write the packed program to OUT and leave CARRIER as it is\n"
    "  --from-end  store every offset counted back from the end of the packed file instead of\n"
    "              from its start, so the archive stays valid when bytes are put in front of\n"
    "              the program later (a self-extracting wrapper, say)\n"
    "  --list      print the entries of CARRIER's archive: a header line, then one line per\n"
    "              entry: its name, its size once decoded and its stored (compressed) size,\n"
    "              both in bytes\n"
    "  --help      this text\n"
    "\n"
    "Exit codes: 0 done; 1 a file could not be read or written; 2 the command line is not\n"
    "understood; 3 CARRIER holds no archive to list, or a damaged one (nothing was written);\n"
    "4 a file cannot become an entry (name longer than 255 bytes or colliding with another,\n"
    "or too large).\n";

// Returns EXIT_USAGE so callers can return its result directly from main.
int usage() {
  std::fputs(USAGE, stderr);
  std::fputs("Try 'vantrel-pack --help' for more.\n", stderr);
  return EXIT_USAGE;
}

// Prefixes the message with the tool name and returns the exit code, EXIT_IO unless the caller
// gives another.
int fail(const std::string& message, int code = EXIT_IO) {
  std::fprintf(stderr, "vantrel-pack: %s\n", message.c_str());
  return code;
}

// The whole file, or false when it is no regular file or a read fails (a failed read is
// never taken for the end of the file).
bool readFileBytes(const std::string& path, Bytes& bytes) {
  // Cleared up front, so a missing or non-regular path leaves it empty. After a failed read it may
  // hold a partial prefix, which callers drop because they stop on false.
  bytes.clear();
  std::error_code error;
  // The error_code overload reports a missing path or a failed status check as false instead of
  // throwing.
  if (!fs::is_regular_file(path, error)) return false;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  uint8_t piece[65536];
  std::size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, in)) > 0) bytes.insert(bytes.end(), piece, piece + got);
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return !failed;
}

void appendWord(Bytes& bytes, int64_t value) {
  // Truncates to 32 bits and writes the low byte first. For example, -400 (an end-relative offset)
  // becomes 0xFFFFFE70 and is written as 70 FE FF FF.
  const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

int listArchive(const std::string& carrierPath) {
  Bytes carrier;
  if (!readFileBytes(carrierPath, carrier)) return fail("cannot read " + carrierPath);
  std::string error;
  std::optional<vantrel::ArchiveDirectory> archive =
      vantrel::readArchiveDirectory(carrier.data(), carrier.size(), vantrel::ArchiveCheck::Readable, error);
  if (!archive) {
    // An empty error means the carrier holds no archive at all; a non-empty one describes a
    // damaged archive. Both exit with code 3.
    if (error.empty()) return fail(carrierPath + ": holds no archive", EXIT_DAMAGED);
    return fail(carrierPath + ": " + error, EXIT_DAMAGED);
  }
  std::printf("name decoded-bytes stored-bytes\n");
  for (const vantrel::ArchiveEntryInfo& entry : archive->entries) {
    // The decoded size is the word at the entry's start, and is read only when the stored bytes
    // are at least a codec header long. Otherwise -1 is printed.
    const long long decoded = entry.storedSize >= vantrel::PackCodec::HEADER_SIZE
                                  ? vantrel::archiveWord(&carrier[static_cast<std::size_t>(entry.start)])
                                  : -1;
    std::printf("%s %lld %d\n", entry.name.c_str(), decoded, entry.storedSize);
  }
  return 0;
}

// The name an entry is found by: what follows the last '/' or '\'.
std::string entryName(const std::string& path) {
  // Both separators count: "dir\\a.txt" and "dir/a.txt" both give "a.txt". A path ending in a
  // separator gives "", which pack refuses.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowerCaseName(std::string text) {
  for (char& c : text) c = vantrel::lowerAscii(c);
  return text;
}

// Writes next to target and renames over it, so a failure leaves target as it was.
int replaceFile(const std::string& target, const Bytes& bytes, const std::string& permissionsFrom) {
  // The temporary file sits next to the target, so the rename replaces the target in one step. A
  // leftover file from an earlier run is truncated.
  const std::string temporary = target + ".vantrel-pack-tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Testing the stream after close also catches failures that only appear when the final flush
    // happens.
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return fail("cannot write " + temporary);
    }
  }
  // The packed program keeps the carrier's mode (its executable bit above all); a mode that
  // cannot be read or set fails the replacement like a failed rename.
  std::error_code error;
  // The mode comes from the carrier even when writing to -o OUT.
  const fs::perms mode = fs::status(permissionsFrom, error).permissions();
  if (!error) fs::permissions(temporary, mode, error);
  if (!error) fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fail("cannot replace " + target + ": " + error.message());
  }
  return 0;
}

int pack(const std::string& carrierPath, const std::string& outPath,
         const std::vector<std::string>& files, bool fromEnd) {
  Bytes output;
  // The output starts as the whole carrier, and entries are appended after it.
  if (!readFileBytes(carrierPath, output)) return fail("cannot read carrier " + carrierPath);
  std::string error;
  std::size_t replacedEntries = 0;
  bool replaced = false;
  // If an archive passes the Replaceable check, the output is cut back to where that archive
  // begins, so the new one replaces it. If none is found and the error is empty, the carrier is
  // used whole. Any error refuses the run before anything is written.
  if (std::optional<vantrel::ArchiveDirectory> old = vantrel::readArchiveDirectory(
          output.data(), output.size(), vantrel::ArchiveCheck::Replaceable, error)) {
    output.resize(static_cast<std::size_t>(old->start));
    replacedEntries = old->entries.size();
    replaced = true;
  } else if (!error.empty()) {
    return fail(carrierPath + ": " + error + "; not replacing it", EXIT_DAMAGED);
  }

  // Holds the lower-cased names seen so far. Each new name is compared against all of them.
  std::vector<std::string> seen;
  std::vector<Entry> entries;
  for (const std::string& file : files) {
    const std::string name = entryName(file);
    // A name's length is stored in one byte, and a zero byte ends the directory, so only lengths 1
    // to 255 are possible.
    if (name.empty() || name.size() > static_cast<std::size_t>(ARCHIVE_MAX_NAME_LENGTH))
      return fail(file + ": an entry name must be 1 to 255 bytes long", EXIT_REFUSED);
    // Lookups ignore letter case, so names that differ only in case would hide each other.
    const std::string key = lowerCaseName(name);
    // "A.txt" and "a.TXT" both lower to "a.txt", so the second one is refused.
    for (const std::string& other : seen)
      if (other == key)
        return fail(file + ": another file has the entry name \"" + name + "\"", EXIT_REFUSED);
    seen.push_back(key);
    Bytes contents;
    // A file is read only after its name has passed both checks, so name errors are reported
    // without any file reading.
    if (!readFileBytes(file, contents)) return fail("cannot read " + file);
    Bytes stored;
    if (!vantrel::PackCodec::encodeEntry(contents.data(), contents.size(), stored))
      return fail(file + ": cannot compress (too large?)", EXIT_REFUSED);
    Entry entry;
    entry.name = name;
    // The offset where the entry's stored bytes begin, counted from the carrier's start (after any
    // old archive was cut away).
    entry.start = static_cast<int64_t>(output.size());
    entry.storedSize = static_cast<int32_t>(stored.size());
    output.insert(output.end(), stored.begin(), stored.end());
    // Checking after each entry stops early, before later inputs are read and compressed.
    if (static_cast<int64_t>(output.size()) > MAX_CARRIER_SIZE)
      return fail("the packed carrier would exceed 2 GiB", EXIT_REFUSED);
    entry.decodedSize = static_cast<int64_t>(contents.size());
    entries.push_back(entry);
  }

  // The directory holds one terminating byte, plus for each entry one length byte, the name, and
  // two 4-byte words. One entry "a.txt" gives 1 + 1 + 5 + 8 = 15.
  int64_t directorySize = 1;
  for (const Entry& entry : entries) directorySize += 1 + entry.name.size() + 8;
  const int64_t directoryStart = static_cast<int64_t>(output.size());
  const int64_t total = directoryStart + directorySize + ARCHIVE_TRAILER_SIZE;
  if (total > MAX_CARRIER_SIZE) return fail("the packed carrier would exceed 2 GiB", EXIT_REFUSED);
  // End-relative offsets count back from the carrier's final size.
  const int64_t base = fromEnd ? total : 0;
  for (const Entry& entry : entries) {
    output.push_back(static_cast<uint8_t>(entry.name.size()));
    output.insert(output.end(), entry.name.begin(), entry.name.end());
    appendWord(output, entry.start - base);
    appendWord(output, entry.storedSize);
  }
  // A zero length byte ends the directory.
  output.push_back(0);
  // The trailer holds the three magic bytes, then the directory's offset, written relative to the
  // same base as the entry offsets.
  output.insert(output.end(), ARCHIVE_MAGIC, ARCHIVE_MAGIC + 3);
  appendWord(output, directoryStart - base);
  // outPath is the carrier itself unless -o was given; the carrier supplies the file mode either
  // way.
  if (const int written = replaceFile(outPath, output, carrierPath); written != EXIT_OK) return written;

  // Reported only after the write succeeded.
  if (replaced) {
    std::printf("vantrel-pack: replaced the archive already in %s (%zu %s)\n", carrierPath.c_str(),
                replacedEntries, replacedEntries == 1 ? "entry" : "entries");
  }
  std::string named;
  int64_t stored = 0;
  for (const Entry& entry : entries) {
    // Builds a list such as "a.txt 120, b.bin 4096" of names and decoded sizes.
    named += (named.empty() ? "" : ", ") + entry.name + " " + std::to_string(entry.decodedSize);
    stored += entry.storedSize;
  }
  std::printf("vantrel-pack: appended %zu %s to %s (%s bytes; %lld bytes stored%s)\n", entries.size(),
              entries.size() == 1 ? "entry" : "entries", outPath.c_str(), named.c_str(),
              static_cast<long long>(stored), fromEnd ? ", offsets from the end" : "");
  return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
  bool fromEnd = false;
  bool list = false;
  std::string outPath;
  std::vector<std::string> operands;
  // Options may come anywhere. "--" makes every later argument an operand, and a lone "-" is an
  // operand because of the size check.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Help ends parsing at once; an unknown option earlier on the line has already returned usage.
    if (argument == "--help" || argument == "-h") {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return EXIT_OK;
    } else if (argument == "--from-end") {
      fromEnd = true;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "-o") {
      // -o needs a following argument; without one the command line is rejected.
      if (++i == argc) return usage();
      outPath = argv[i];
    } else if (argument == "--") {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usage();
    } else {
      operands.push_back(argument);
    }
  }
  if (list) {
    // --list takes exactly one operand and cannot be combined with --from-end or -o.
    if (operands.size() != 1 || fromEnd || !outPath.empty()) return usage();
    return listArchive(operands[0]);
  }
  // Packing needs a carrier and at least one file.
  if (operands.size() < 2) return usage();
  const std::string carrier = operands[0];
  const std::vector<std::string> files(operands.begin() + 1, operands.end());
  // Without -o, the carrier is replaced in place.
  return pack(carrier, outPath.empty() ? carrier : outPath, files, fromEnd);
}
