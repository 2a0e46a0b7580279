// Video clips on SDL's offscreen driver: the committed clip (320 x 240, left half red, right
// half blue) fitted and centred in an 800 x 480 window, stopped by an injected character but
// not by one typed before it started, ending by itself, looping, and refused files.
#include "sound/video.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/named_functions.h"
#include "files/appended_archive.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/support/test_support.h"
#include "window/engine.h"

namespace vantrel {
namespace {

constexpr int WINDOW_WIDTH = 800;
constexpr int WINDOW_HEIGHT = 480;

OpenGLVerivure* videoEngine() {
  static OpenGLVerivure* instance = [] {
    auto* e = new OpenGLVerivure();
    setEngine(e);
    if (!createGlWindow(e, nullptr, WINDOW_WIDTH, WINDOW_HEIGHT, 0, 0, 0)) {
      setEngine(nullptr);
      delete e;
      return static_cast<OpenGLVerivure*>(nullptr);
    }
    return e;
  }();
  return instance;
}

std::string fixture(const std::string& name) {
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/sound/fixtures/" + name;
}

enum class Colour { Black, Red, Blue, Other };

Colour colourAt(int x, int y) {
  unsigned char pixel[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, WINDOW_HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  if (pixel[0] < 40 && pixel[1] < 40 && pixel[2] < 40) return Colour::Black;
  if (pixel[0] > 180 && pixel[1] < 80 && pixel[2] < 80) return Colour::Red;
  if (pixel[0] < 80 && pixel[1] < 80 && pixel[2] > 180) return Colour::Blue;
  return Colour::Other;
}

// The injected input: a character may wait before the start; the hook stops the clip once the
// clip's frame is in the back buffer (or after stopAfterMs).
struct InjectedInput {
  bool characterWaiting = false;
  bool droppedBeforeFrames = false;
  bool frameSeen = false;
  bool stopOnFrame = true;
  double stopAfterMs = 1e9;
  double startMs = 0;
  int calls = 0;
};
InjectedInput input;

// The fitted picture: 640 x 480 centred in 800 x 480 (x 80 ... 719), red left of x = 400.
bool fittedFrameShown() {
  glFinish();
  return colourAt(40, 240) == Colour::Black && colourAt(90, 20) == Colour::Red &&
         colourAt(390, 460) == Colour::Red && colourAt(410, 240) == Colour::Blue &&
         colourAt(710, 240) == Colour::Blue && colourAt(760, 240) == Colour::Black;
}

void installInjectedInput() {
  VideoInputHooks& hooks = videoInputHooks();
  hooks.dropQueuedInput = [] {
    if (!input.frameSeen) input.droppedBeforeFrames = true;
    input.characterWaiting = false;
  };
  hooks.mouseButtonHeld = [] { return false; };
  hooks.takeCharacterOrPress = [] {
    ++input.calls;
    if (input.characterWaiting) return true;
    if (!input.frameSeen && fittedFrameShown()) input.frameSeen = true;
    if (input.frameSeen && input.stopOnFrame) return true;
    return platform::monotonicMs() - input.startMs > input.stopAfterMs;
  };
}

class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    e = videoEngine();
    if (!e) GTEST_SKIP() << "no GL context on this machine";
    input = InjectedInput{};
    input.startMs = platform::monotonicMs();
    installInjectedInput();
    clearError();
    glClearColor(0, 1, 0, 1);  // green: the clip must cover it, borders black
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override { videoInputHooks() = VideoInputHooks{}; }
  OpenGLVerivure* e = nullptr;
};

TEST_F(Video, TheClipIsFittedCentredAndStoppedByACharacterTypedDuringPlayback) {
  input.characterWaiting = true;  // typed before the start: dropped
  input.stopAfterMs = 20000;      // only so that a clip that never shows cannot hang the test
  // Looping, the clip never ends by itself: returning at all means the character stopped it.
  EXPECT_EQ(playVideo(fixture("clip.mkv").c_str(), 1), 0);
  EXPECT_EQ(errorState().errorCode, 0);
  EXPECT_TRUE(input.droppedBeforeFrames) << "queued input is dropped before playback";
  EXPECT_TRUE(input.frameSeen) << "a 320 x 240 clip shows at 640 x 480, centred in 800 x 480";
}

// A program paused when the window lost its focus is resumed for the clip.
TEST_F(Video, PlayingAClipLeavesThePausedState) {
  static int resumed = 0;
  static const NamedFunction table[] = {{[] { return ++resumed; }, "QZR_ON_RESUME"}, {nullptr, nullptr}};
  setNamedFunctionTable(table);
  setAutoPause(1);
  setPaused(1);
  input.stopAfterMs = 20000;
  EXPECT_EQ(playVideo(fixture("clip.mkv").c_str(), 1), 0);
  EXPECT_FALSE(isPaused());
  EXPECT_EQ(resumed, 1);
  setNamedFunctionTable(nullptr);
}

TEST_F(Video, InAWindowOfTheClipsShapeTheClipFillsIt) {
  platform::setWindowClientSize(e->window, 640, 480);
  int width = 0, height = 0;
  platform::windowClientSize(e->window, &width, &height);
  if (width != 640) {
    platform::setWindowClientSize(e->window, WINDOW_WIDTH, WINDOW_HEIGHT);
    GTEST_SKIP() << "the window cannot be resized here";
  }
  VideoInputHooks& hooks = videoInputHooks();
  hooks.takeCharacterOrPress = [] {
    glFinish();
    // The picture's edge at x = 320 is blended by the scaler over a few pixels.
    input.frameSeen = colourAt(2, 2) == Colour::Red && colourAt(305, 477) == Colour::Red &&
                      colourAt(335, 240) == Colour::Blue && colourAt(637, 2) == Colour::Blue;
    return input.frameSeen || platform::monotonicMs() - input.startMs > 5000;
  };
  EXPECT_EQ(playVideo(fixture("clip.mkv").c_str(), 1), 0);
  platform::setWindowClientSize(e->window, WINDOW_WIDTH, WINDOW_HEIGHT);
  EXPECT_TRUE(input.frameSeen) << "a 320 x 240 clip in a 640 x 480 window is shown at 640 x 480";
}

TEST_F(Video, AClipEndsByItselfOrLoopsWhenAsked) {
  input.stopOnFrame = false;
  EXPECT_EQ(playVideo(fixture("clip.mkv").c_str(), 0), 0);
  double played = platform::monotonicMs() - input.startMs;
  EXPECT_TRUE(input.frameSeen);
  EXPECT_GT(played, 700) << "the 1 s clip played to its end";
  EXPECT_LT(played, 10000);

  input = InjectedInput{};
  input.stopOnFrame = false;
  input.stopAfterMs = 2500;
  input.startMs = platform::monotonicMs();
  EXPECT_EQ(playVideo(fixture("clip.mkv").c_str(), 1), 0);
  EXPECT_GE(platform::monotonicMs() - input.startMs, 2500) << "a looping clip plays until it is stopped";
}

TEST_F(Video, AnArchivedClipPlaysFromATemporaryFileThatIsRemovedAfterwards) {
  test::TemporaryFolder folder;
  std::string carrier = folder.file("carrier.bin");
  test::writeWholeFile(carrier, "the program itself");
  test::ProcessResult packed =
      test::runProcess({test::binaryPath("vantrel-pack"), carrier, fixture("clip.mkv")}, folder.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.standardError;
  createArchives();
  setArchiveFiles(carrier.c_str(), carrier.c_str());
  // Through the archive hook: the extracted file's name, seen while the clip plays.
  static std::string extracted;
  extracted.clear();
  videoInputHooks().mouseButtonHeld = [] {
    if (extracted.empty() && mediaArchive()->tempFile[0]) extracted = mediaArchive()->tempFile;
    return false;
  };
  EXPECT_EQ(playVideo("Media/CLIP.MKV", 0), 0);
  EXPECT_TRUE(input.frameSeen);
  ASSERT_FALSE(extracted.empty()) << "the clip was played from a temporary file";
  EXPECT_FALSE(test::fileExists(extracted)) << extracted;
  EXPECT_EQ(mediaArchive()->tempFile[0], '\0');
  releaseArchives();
}

// Closing the window during a clip ends the program; the shutdown closes the player first.
void closeAndReport() {
  closeMediaPlayers();
  std::fprintf(stderr, "media players closed\n");
}

TEST_F(Video, ClosingTheWindowDuringAClipEndsTheProgramThroughTheShutdown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setShutdownFunction(closeAndReport);
        videoInputHooks().takeCharacterOrPress = [] {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
          return false;
        };
        playVideo(fixture("clip.mkv").c_str(), 1);
        std::fprintf(stderr, "playVideo returned\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "media players closed");
}

TEST_F(Video, MissingAndUnplayableFilesGive3AtOnce) {
  test::TemporaryFolder folder;
  std::string garbage = folder.file("noise.mkv");
  test::writeWholeFile(garbage, std::string(5000, '\x5a'));
  for (const std::string& path : {folder.file("missing.mkv"), garbage, folder.path(), std::string("/dev/zero")}) {
    clearError();
    double start = platform::monotonicMs();
    EXPECT_EQ(playVideo(path.c_str(), 1), ERR_NO_SUCH_FILE) << path;
    EXPECT_EQ(errorState().errorCode, ERR_NO_SUCH_FILE) << path;
    EXPECT_LT(platform::monotonicMs() - start, 5000) << path;
  }
  EXPECT_EQ(input.calls, 0) << "nothing played";
}

}  // namespace
}  // namespace vantrel
