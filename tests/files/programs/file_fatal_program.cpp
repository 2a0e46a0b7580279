// A program on the runtime that ends through a fatal file-channel failure chosen by its first
// argument; the second argument is a scratch file it may use.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "files/file_channels.h"
#include "vantrel.h"

using namespace vantrel;

namespace {

std::string word(int index) {
  TextArray words;
  int count = splitString(getCommandLine(), words, " ", 1);
  return index < count ? std::string(element(words, index).text()) : std::string();
}

void say(const char* text) {
  printOutput(text);
  printOutput("\n");
}

}  // namespace

namespace vantrel::application {

void applyProjectSettings() {
  // The END path then writes the error code to the runtime log.
  projectSettings().debugMode = 1;
  windowTitle() = "File channels";
}

int applicationMain() {
  const std::string scenario = word(1);
  const StringValue path = word(2).c_str();
  int number = 0;
  StringValue line;
  if (scenario == "read-past-end") {
    openFile(0, path, 0);
    writeInt16(0, 0x1234);
    closeFile(0);
    openFile(0, path, 1);
    readInt32(0, number);
  } else if (scenario == "write-full-disk") {
    // More than the file system holds: the refused write ends the program.
    openFile(0, path, 0);
    StringValue text(std::string(1000, 'w').c_str());
    for (int i = 0; i < 200; ++i) writeLine(0, text);
    closeFile(0);
  } else if (scenario == "line-on-closed") {
    readFileLine(4, line);
  } else if (scenario == "bad-channel") {
    readInt8(8, number);
  } else if (scenario == "bad-channel-close") {
    closeFile(-1);
  } else if (scenario == "write-closed") {
    writeLine(3, "");
  } else if (scenario == "write-read-only") {
    openFile(1, path, 0);
    closeFile(1);
    openFile(1, path, 1);
    writeInt8(1, 1);
  } else if (scenario == "reopen-over-limit" || scenario == "seek-over-limit" ||
             scenario == "end-over-limit") {
    // 20,000 bytes under a file-size limit of 10,000: the write the OS refuses ends the
    // program there, before the re-open, seek or return that would follow it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &limit);
    openFile(2, path, 0);
    StringValue text(std::string(1000, 'w').c_str());
    for (int i = 0; i < 20; ++i) writeText(2, text);
    if (scenario == "reopen-over-limit") openFile(2, path, 1);
    if (scenario == "seek-over-limit") seekFile(2, 0, 0);
    if (scenario == "end-over-limit") return 0;  // the shutdown closes the channel
  } else if (scenario == "huge-text") {
    // A length from a damaged file: more than the file holds fails as the read would,
    // without asking for the memory first.
    openFile(0, path, 0);
    writeText(0, "ten bytes!");
    closeFile(0);
    openFile(0, path, 1);
    readText(0, line, 2000000000);
  } else if (scenario == "text-beyond-memory") {
    // A sparse file of 1 GiB read whole with only 128 MiB of address space left to the
    // process: the allocation fails, which is "out of memory", not an abort.
    openFile(0, path, 0);
    seekFile(0, (1 << 30) - 1, 0);
    writeUint8(0, 1);
    closeFile(0);
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (128u << 20);
    rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    openFile(0, path, 1);
    readText(0, line, (1 << 30) - 1);
  } else {
    say("unknown scenario");
    return 0;
  }
  say("not reached");
  return 0;
}

const NamedFunction namedFunctions[] = {{nullptr, nullptr}};
StringValue buildStamp() { return StringValue(__DATE__ "-" __TIME__); }
StringValue buildIdentifier() { return StringValue("files"); }
StringValue buildVersion() { return StringValue("000.001"); }

}  // namespace vantrel::application
