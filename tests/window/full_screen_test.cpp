// Full screen on an X display (Xvfb): SDL's offscreen driver offers no display mode to switch
// to, so this test process makes its window on a virtual X server of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "tests/support/test_support.h"
#include "tests/window/window_fixture.h"
#include "window/display_modes.h"
#include "window/engine.h"
#include "window/frame_loop.h"

namespace vantrel {
namespace {

// The engine's window on Xvfb, or null when Xvfb is missing or no window can be made.
OpenGLVerivure* engineOnVirtualDisplay() {
  // Lives until the process ends, after the last test has used the window.
  static test::VirtualDisplay display("1024x768x24");
  if (display.variable().empty()) return nullptr;
  const std::string& variable = display.variable();
  setenv("DISPLAY", variable.substr(variable.find('=') + 1).c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return test::WindowEnvironment::engineWithWindow(64, 48);
}

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Windows re-creates the window for full screen with a whole frame rate of 1000 / frame time,
// so 60 frames per second come back as 59, and writes the creation's log lines.
TEST(FullScreen, RecomputesTheFrameRateAndLogsTheWindowCreation) {
  OpenGLVerivure* e = engineOnVirtualDisplay();
  if (!e) GTEST_SKIP() << "no window on Xvfb here";
  std::string logPath = test::WindowEnvironment::logFolder().file("ErrorLog.txt");
  const struct {
    double frameRate;
    double frameTimeAfter;
  } cases[] = {{60, 1000.0 / 59}, {30, 1000.0 / 29}, {50, 20.0}, {0, 2.0}};
  for (const auto& c : cases) {
    setFrameRate(c.frameRate);
    test::writeWholeFile(logPath, "");
    ASSERT_TRUE(changeScreenMode(e, platform::desktopWidth(), platform::desktopHeight(), 0, 1));
    EXPECT_EQ(e->fullScreen, 1);
    EXPECT_DOUBLE_EQ(e->frameTime, c.frameTimeAfter) << c.frameRate;
    std::string log = test::readWholeFile(logPath);
    EXPECT_EQ(log.rfind("WIN32 init video\nget accurate timer - 1st call\nflip - 1st call\n", 0), 0u) << log;
    EXPECT_NE(log.find("\nTexture size limit: "), std::string::npos) << log;
    EXPECT_NE(log.find("\ninit fbo\n"), std::string::npos) << log;
    EXPECT_TRUE(endsWith(log, "\n2D VP\nOGRB init [OK]\n")) << log;

    EXPECT_TRUE(changeScreenMode(e, 64, 48, 0, 0));
    EXPECT_EQ(e->fullScreen, 0);
    EXPECT_DOUBLE_EQ(e->frameTime, c.frameTimeAfter) << "leaving full screen keeps the frame time";
  }
}

// A failed switch re-creates nothing: the frame time and the log stay as they were.
TEST(FullScreen, NoModeOfTheSizeKeepsTheFrameTime) {
  OpenGLVerivure* e = engineOnVirtualDisplay();
  if (!e) GTEST_SKIP() << "no window on Xvfb here";
  std::string logPath = test::WindowEnvironment::logFolder().file("ErrorLog.txt");
  setFrameRate(60);
  test::writeWholeFile(logPath, "");
  EXPECT_FALSE(changeScreenMode(e, 333, 222, 0, 1));
  EXPECT_DOUBLE_EQ(e->frameTime, 1000.0 / 60);
  EXPECT_EQ(test::readWholeFile(logPath), "No Fullscreen Mode available\n");
  changeScreenMode(e, 64, 48, 0, 0);
}

}  // namespace
}  // namespace vantrel
