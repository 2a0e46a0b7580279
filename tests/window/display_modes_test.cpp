// Windowed centring, screen-mode changes with zeros, the full-screen failure path, and the
// file-name dialog through a stand-in zenity on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/project_settings.h"
#include "platform/files.h"
#include "tests/support/test_support.h"
#include "tests/window/window_fixture.h"
#include "window/display_modes.h"
#include "window/frame_loop.h"
#include "window/engine.h"

namespace vantrel {
namespace {

// The expected position is x + (width - drawWidth) / 2 with integer division toward zero, and
// likewise for y: (1279 - 640) / 2 = 319; (601 - 640) / 2 = -39 / 2 = -19; 1920 + (1920 - 640) / 2
// = 2560 and 24 + (1056 - 480) / 2 = 312.
TEST(DisplayModes, WindowIsCentredInTheUsableArea) {
  const struct {
    int x, y, width, height, drawWidth, drawHeight, expectedX, expectedY;
  } cases[] = {
      {0, 0, 1280, 1024, 640, 480, 320, 272},
      {0, 0, 1279, 1023, 640, 480, 319, 271},
      {0, 0, 601, 401, 640, 480, -19, -39},  // larger than the area: rounded toward zero
      {1920, 24, 1920, 1056, 640, 480, 2560, 312},
  };
  for (const auto& c : cases) {
    ScreenPosition position = centredWindowPosition(c.x, c.y, c.width, c.height, c.drawWidth, c.drawHeight);
    EXPECT_EQ(position.x, c.expectedX) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    EXPECT_EQ(position.y, c.expectedY) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
  }
}

// A zero argument keeps the current width, height or colour depth, so a lone non-zero width
// changes only the width; the final call restores 64 × 48 for later tests on the same window.
TEST(DisplayModes, ZerosKeepTheCurrentValues) {
  REQUIRE_WINDOW(e, 64, 48);
  int bits = e->colourBits;
  EXPECT_TRUE(changeScreenMode(e, 0, 0, 0, 0));
  EXPECT_EQ(e->screenWidth, 64);
  EXPECT_EQ(e->screenHeight, 48);
  EXPECT_EQ(e->colourBits, bits);
  EXPECT_EQ(e->fullScreen, 0);
  EXPECT_TRUE(changeScreenMode(e, 80, 0, 0, 0));
  EXPECT_EQ(e->screenWidth, 80);
  EXPECT_EQ(e->screenHeight, 48);
  EXPECT_EQ(e->viewportWidth, 80) << "the viewport follows the new size";
  changeScreenMode(e, 64, 48, 0, 0);
}

TEST(DisplayModes, MissingFullScreenModeFallsBackToAWindow) {
  REQUIRE_WINDOW(e, 64, 48);
  std::string logPath = test::WindowEnvironment::logFolder().file("ErrorLog.txt");
  // The log is emptied first so the comparison below sees only this call's line.
  test::writeWholeFile(logPath, "");
  // No display offers a 333 x 222 mode.
  EXPECT_FALSE(changeScreenMode(e, 333, 222, 0, 1));
  // The failed switch leaves both the engine's flag and isFullScreen at windowed.
  EXPECT_EQ(e->fullScreen, 0);
  EXPECT_EQ(isFullScreen(), 0);
  EXPECT_EQ(test::readWholeFile(logPath), "No Fullscreen Mode available\n");
  EXPECT_EQ(e->screenWidth, 333) << "the program goes on in a window of the requested size";
  changeScreenMode(e, 64, 48, 0, 0);
}

// Puts a temporary folder ahead of PATH holding a zenity shell script, so requestFileName runs it
// instead of any installed one; answer sets what the script prints and its exit status, and
// arguments reads back its argument list, one per line.
class FileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as an empty string, so TearDown then sets PATH to empty.
    savedPath = path ? path : "";
    setenv("PATH", (bin.path() + ":" + savedPath).c_str(), 1);
    // The stand-in records its arguments, refuses any option it does not know (as zenity
    // does), prints the prepared answer and exits with the prepared status.
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + bin.file("args") +
                         "'\nfor a in \"$@\"; do case \"$a\" in\n"
                         "  --file-selection|--save|--filename=*|--file-filter=*) ;;\n"
                         "  *) echo \"This option is not available: $a\" >&2; exit 255 ;;\n"
                         "esac; done\ncat '" + bin.file("answer") + "'\nexit $(cat '" +
                         bin.file("status") + "')\n";
    test::writeWholeFile(bin.file("zenity"), script);
    // Mode 0755 lets the shell run the written script.
    chmod(bin.file("zenity").c_str(), 0755);
  }
  // PATH goes back so later tests search the original folders.
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
  void answer(const std::string& output, int status) {
    test::writeWholeFile(bin.file("answer"), output);
    test::writeWholeFile(bin.file("status"), std::to_string(status));
  }
  std::string arguments() { return test::readWholeFile(bin.file("args")); }

  test::TemporaryFolder bin;
  std::string savedPath;
};

// The printed backslashes come back as forward slashes without the trailing newline, the current
// folder survives the dialog, and the filter "Maps|*.map" reaches zenity as "Maps | *.map" after
// --filename set to the current folder plus a slash.
TEST_F(FileDialog, ChosenPathComesBackWithForwardSlashes) {
  answer("C:\\data\\level 1.map\n", 0);
  std::string before = platform::currentFolder();
  EXPECT_STREQ(requestFileName(StringValue("Maps|*.map"), 1).text(), "C:/data/level 1.map");
  EXPECT_EQ(platform::currentFolder(), before);
  EXPECT_EQ(arguments(), "--file-selection\n--filename=" + before + "/\n--file-filter=Maps | *.map\n");
}

// Exit status 1 with no output and status 0 with only a newline both give NO_FILE.
TEST_F(FileDialog, CancelOrNothingChosenGivesNoFile) {
  answer("", 1);
  EXPECT_STREQ(requestFileName(StringValue("All|*.*"), 1).text(), "NO_FILE");
  answer("\n", 0);
  EXPECT_STREQ(requestFileName(StringValue("All|*.*"), 1).text(), "NO_FILE");
}

// Second argument 0 asks for the save dialog; the ";" between patterns becomes a space and each
// description and pattern pair becomes its own --file-filter.
TEST_F(FileDialog, TwoFilterPairsAndTheSaveDialog) {
  answer("/tmp/out.png\n", 0);
  std::string folder = platform::currentFolder();
  EXPECT_STREQ(requestFileName(StringValue("Images|*.png;*.bmp|Text|*.txt"), 0).text(), "/tmp/out.png");
  // Saving asks nothing beyond the dialog: --save and no other option.
  EXPECT_EQ(arguments(), "--file-selection\n--save\n--filename=" + folder +
                             "/\n--file-filter=Images | *.png *.bmp\n--file-filter=Text | *.txt\n");
}

// An empty description ends the list, wherever it stands.
TEST_F(FileDialog, AnEmptyDescriptionEndsTheFilterList) {
  // With an empty description first no filter is passed at all, and a trailing description without
  // a pattern adds none.
  const struct {
    const char* filter;
    const char* filterArguments;
  } cases[] = {
      {"Text|*.txt||Images|*.png", "--file-filter=Text | *.txt\n"},
      {"Text|*.txt||", "--file-filter=Text | *.txt\n"},
      {"|*.txt|Images|*.png", ""},
      {"Text|*.txt|Images|*.png|Notes", "--file-filter=Text | *.txt\n--file-filter=Images | *.png\n"},
  };
  std::string folder = platform::currentFolder();
  for (const auto& c : cases) {
    answer("/tmp/a.txt\n", 0);
    EXPECT_STREQ(requestFileName(StringValue(c.filter), 1).text(), "/tmp/a.txt") << c.filter;
    // The script rewrites its args file on each run, so each comparison sees only this case's
    // call.
    EXPECT_EQ(arguments(), "--file-selection\n--filename=" + folder + "/\n" + c.filterArguments) << c.filter;
  }
}

// A PATH holding only an empty folder finds no zenity, which also gives NO_FILE; no fixture
// restores PATH, so the test does it by hand.
TEST(FileDialogMissing, NoZenityGivesNoFile) {
  const char* path = std::getenv("PATH");
  std::string saved = path ? path : "";
  test::TemporaryFolder empty;
  setenv("PATH", empty.path().c_str(), 1);
  EXPECT_STREQ(requestFileName(StringValue("All|*.*"), 1).text(), "NO_FILE");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace vantrel
