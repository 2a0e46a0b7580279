// Start-up and end seen from outside: the log lines in their order, the offscreen choice
// without a display, a program without any window, and a close request ending the program.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "window/engine.h"

namespace vantrel {
namespace {

// Pairs the probe's process result with the lines of the ErrorLog.txt it wrote into its temporary
// folder.
struct ProbeRun {
  test::ProcessResult process;
  std::vector<std::string> log;
};

// Runs window_probe with the temporary folder as both its working folder and its TMPDIR, added
// after the caller's entries. The log is then read from that folder and split at newlines before
// the folder object goes out of scope.
ProbeRun runProbe(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
  test::TemporaryFolder temporary;
  environment.push_back("TMPDIR=" + temporary.path());
  std::vector<std::string> command = {test::testProgramPath("window_probe")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProbeRun run;
  run.process = test::runProcess(command, temporary.path(), environment);
  std::istringstream lines(test::readWholeFile(temporary.file("ErrorLog.txt")));
  for (std::string line; std::getline(lines, line);) run.log.push_back(line);
  return run;
}

// Keeps what comes before the last '/', so "/a/b/window_probe" gives "/a/b". Without any '/',
// find_last_of returns npos and the whole path comes back.
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Each expected line appears in the log, in this order (other subsystems may add theirs).
void expectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& expected) {
  // The position advances past each match, so every expected line must come strictly after the
  // previous one. A line expected twice needs two log lines.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    while (at < log.size() && log[at] != line) ++at;
    // An ASSERT inside a void helper records the failure and leaves only this helper, not the
    // calling test.
    ASSERT_LT(at, log.size()) << "missing or out of order: \"" << line << "\"";
    ++at;
  }
}

TEST(Startup, LogLinesComeInTheirOrder) {
  ProbeRun run = runProbe({"driver"});
  // Standard error is streamed into the failure message so a crashed probe shows why.
  ASSERT_EQ(run.process.exitCode, 0) << run.process.standardError;
  ASSERT_NE(run.process.standardOutput.find("window"), std::string::npos) << run.process.standardOutput;
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.front(), "Start new log...");
  EXPECT_EQ(run.log.back(), "qzr is shut down");
  std::vector<std::string> expected = {"Start new log...", "timer", "rbow", "rbow init", "WIN32 init video"};
  const std::string& output = run.process.standardOutput;
  std::size_t renderer = output.find("renderer ");
  ASSERT_NE(renderer, std::string::npos);
  // The name runs from just after the 9-character "renderer " to the end of its line: "renderer
  // llvmpipe\n" gives "llvmpipe". If there is no newline, the length is huge and substr takes the
  // rest.
  std::string rendererName = output.substr(renderer + 9, output.find('\n', renderer) - renderer - 9);
  // Whether the renderer counts as software decides if the emulation warning belongs in the
  // expected order.
  bool software = isSoftwareRendererName(rendererName.c_str());
  if (software) expected.push_back("*** OpenGL Software Emulation - update driver!");
  for (const char* line : {"get accurate timer - 1st call", "flip - 1st call", "BGRA ext supported"}) {
    expected.push_back(line);
  }
  expectInOrder(run.log, expected);
  // The texture line is found by its prefix because its number varies. rfind(..., 0) == 0 is a
  // starts-with test.
  std::size_t texture = 0;
  while (texture < run.log.size() && run.log[texture].rfind("Texture size limit: ", 0) != 0) ++texture;
  ASSERT_LT(texture, run.log.size());
  // The number starts after the 20-character prefix "Texture size limit: ". std::stoi throws on
  // anything else, which errors the test.
  EXPECT_GT(std::stoi(run.log[texture].substr(20)), 0);
  // The second ordered check starts at the texture line, so all these lines must come after it.
  // The exepath line must name the probe's own folder.
  expectInOrder(std::vector<std::string>(run.log.begin() + texture, run.log.end()),
                {"init fbo", "2D VP", "OGRB init [OK]", "Cptn", "Network", "Input", "Window mode", "Create DXin",
                 "reptr", "getexe", "cd", "exepath=curdir= " + folderOf(test::testProgramPath("window_probe")),
                 "Init Finalized", "Shut down QZR", "qzr is shut down"});
  // The software line comes only from a software renderer, and once.
  int softwareLines = 0;
  // A bool adds 0 or 1, so this counts the lines that start with the software prefix.
  for (const std::string& line : run.log) softwareLines += line.rfind("*** OpenGL Software", 0) == 0;
  EXPECT_EQ(softwareLines, software ? 1 : 0) << "renderer " << rendererName;
}

TEST(Startup, WithoutADisplayTheOffscreenDriverIsUsed) {
  // Empty values blank out any display the test runner has, leaving the probe no display to find.
  ProbeRun run = runProbe({"driver"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  ASSERT_EQ(run.process.exitCode, 0) << run.process.standardError;
  EXPECT_NE(run.process.standardOutput.find("driver offscreen window"), std::string::npos)
      << run.process.standardOutput;
}

TEST(Startup, WithoutAnyWindowStartUpStopsAndEveryCommandIsHarmless) {
  // An unknown video driver name makes window creation fail on any machine.
  ProbeRun run = runProbe({"nowindow"}, {"SDL_VIDEODRIVER=no-such-driver"});
  ASSERT_EQ(run.process.exitCode, 0) << run.process.standardError;
  EXPECT_NE(run.process.standardOutput.find("survived without window fullscreen 0\n"), std::string::npos)
      << run.process.standardOutput;
  EXPECT_NE(run.process.standardOutput.find("exit\n"), std::string::npos);
  // One line on standard error says why, in the window system's words.
  EXPECT_NE(run.process.standardError.find("vantrel: no window or OpenGL context: "), std::string::npos)
      << run.process.standardError;
  EXPECT_NE(run.process.standardError.find("no-such-driver"), std::string::npos) << run.process.standardError;
  // The log is compared whole, so nothing else may be logged once window creation fails.
  EXPECT_EQ(run.log, (std::vector<std::string>{"Start new log...", "timer", "rbow", "rbow init", "Shut down QZR",
                                               "qzr is shut down"}));
}

TEST(Startup, CloseRequestEndsTheProgramWithCodeZero) {
  // Both ways of asking to close must end the same way: exit code 0, a full shutdown in the log,
  // and no "not reached" output.
  for (const char* scenario : {"close-quit", "close-window"}) {
    ProbeRun run = runProbe({scenario});
    EXPECT_EQ(run.process.exitCode, 0) << scenario;
    EXPECT_EQ(run.process.standardOutput.find("not reached"), std::string::npos) << scenario;
    EXPECT_NE(run.process.standardOutput.find("exit\n"), std::string::npos) << scenario;
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(), "qzr is shut down") << scenario;
  }
}

}  // namespace
}  // namespace vantrel
