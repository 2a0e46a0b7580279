// Runs Kerfin's steps over arbitrary rules and source bytes: the first two bytes give the length
// of the rules, the rest is the source. Both are read from files in a folder of the fuzzer's own
// (the line reader of disk files), and the source once more from a memory name (the line reader of
// memory blocks). Every line read must fit the line limit, and the output must hold one "\r\n"
// per source line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/kerfin/reindenter.h"
#include "core/project_settings.h"
#include "core/string_commands.h"
#include "files/data_stream.h"
#include "files/file_channels.h"

using namespace vantrel;

namespace {

constexpr uint32_t LINE_LIMIT = 1024;

// The folder of this run, removed when the fuzzer ends.
std::filesystem::path& folder() {
  static std::filesystem::path path;
  return path;
}

void writeFile(const char* name, const uint8_t* bytes, std::size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  if (!out) __builtin_trap();
}

// The lines of a file or memory name as Kerfin's reader gives them, comment lines left out when
// asked. Every line fits the limit.
std::vector<StringValue> readLines(const StringValue& name, bool skipComments) {
  std::vector<StringValue> lines;
  openFile(3, name, 1);
  StringValue line;
  while (!endOfFile(3)) {
    readFileLine(3, line);
    if (line.length > LINE_LIMIT) __builtin_trap();
    if (skipComments && midText(line, 0, 1) == "#") continue;
    lines.push_back(line);
  }
  closeFile(3);
  return lines;
}

// A rule of one word ends the program when it matches a line: such inputs are only read.
bool hasRuleOfOneWord(const std::vector<StringValue>& rules) {
  TextArray words;
  for (const StringValue& rule : rules) {
    if (splitString(rule, words, " ", 1) == 1) return true;
  }
  return false;
}

// Runs Kerfin on the source named on the command line; the output must be one "\r\n"-ended
// line per source line.
void reindent(const StringValue& sourceName, std::size_t sourceLines) {
  setCommandLine((std::string("kerfin ") + sourceName.text()).c_str());
  kerfin::setUp();
  kerfin::readRules();
  kerfin::readSource();
  const int count = kerfin::lineCount();
  if (static_cast<std::size_t>(count) != sourceLines) __builtin_trap();
  for (int i = 0; i < count; ++i) {
    kerfin::reindentLine(i);
    kerfin::drawLine(i);
  }
  kerfin::writeOutput();
  std::ifstream in("KerfinOut.qsrc", std::ios::binary);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t lineEnds = 0;
  for (std::size_t at = output.find('\n'); at != std::string::npos; at = output.find('\n', at + 1)) {
    if (at == 0 || output[at - 1] != '\r') __builtin_trap();
    ++lineEnds;
  }
  if (lineEnds != sourceLines || (!output.empty() && output.back() != '\n')) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2 || size > (std::size_t{1} << 18)) return 0;
  static const bool inFolder = [] {
    folder() = std::filesystem::temp_directory_path() / ("fuzz_kerfin-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder());
    std::filesystem::current_path(folder());
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder(), ignored);
    });
    return true;
  }();
  (void)inFolder;
  std::size_t rulesSize = data[0] | static_cast<std::size_t>(data[1]) << 8;
  if (rulesSize > size - 2) rulesSize = size - 2;
  const uint8_t* rules = data + 2;
  const uint8_t* source = rules + rulesSize;
  const std::size_t sourceSize = size - 2 - rulesSize;
  writeFile("Kerfin.keys", rules, rulesSize);
  writeFile("s.qsrc", source, sourceSize);

  const std::vector<StringValue> ruleLines = readLines(StringValue("Kerfin.keys"), true);
  const std::size_t diskLines = readLines(StringValue("s.qsrc"), false).size();
  // A copy of its own, so that an empty source still has a block address to name.
  std::vector<uint8_t> block(source, source + sourceSize);
  block.push_back(0);
  StringValue memory = memoryName(block.data(), static_cast<uint32_t>(sourceSize));
  // Zeros for the blanks that pad its numbers, so that the name is one word of the command line.
  for (uint32_t i = 0; i < memory.length; ++i) {
    if (memory.buffer[i] == ' ') memory.buffer[i] = '0';
  }
  const std::size_t memoryLines = readLines(memory, false).size();

  if (!hasRuleOfOneWord(ruleLines)) {
    reindent(StringValue("s.qsrc"), diskLines);
    reindent(memory, memoryLines);
  }
  forgetMemoryName(block.data());
  return 0;
}
