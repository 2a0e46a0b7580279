// The keyboard and the mouse on a real X window: Xvfb on a display number it picks itself, the
// runtime's window in this process, xdotool pressing keys and moving the pointer. Every wait
// is bounded by a number of frames or pumps; no sleeps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/named_functions.h"
#include "core/project_settings.h"
#include "input/input_state.h"
#include "window/screen_orientation.h"
#include "platform/input_devices.h"
#include "platform/window.h"
#include "tests/support/test_support.h"
#include "window/engine.h"
#include "window/frame_loop.h"
#include "window/typed_characters.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
// The orientation cases rely on this size, for example 319 = WIDTH - 1 and 239 = HEIGHT - 1.
constexpr int WIDTH = 320, HEIGHT = 240;
// Bounds every frame-driven wait. pumpsUntil allows twenty times as many pumps.
constexpr int FRAME_LIMIT = 3000;

using Point = ScreenPoint;

// Shared by every test in the suite and created in SetUpTestSuite. A non-empty skipReason makes
// every test skip.
struct Desktop {
  std::unique_ptr<test::TemporaryFolder> logs;
  std::unique_ptr<test::VirtualDisplay> server;
  // display is the variable handed to child processes. Its text from the ninth character on
  // becomes this process's DISPLAY.
  std::string xdotool, timeoutTool, display, windowId, skipReason;
  OpenGLVerivure* engine = nullptr;
};
Desktop* desktop = nullptr;

test::ProcessResult xdo(const std::vector<std::string>& arguments) {
  // Each xdotool run is wrapped in timeout with 20 seconds, so a stuck call cannot hang the suite,
  // and it gets the Xvfb display in its environment.
  std::vector<std::string> command = {desktop->timeoutTool, "20", desktop->xdotool};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return test::runProcess(command, "", {desktop->display});
}

// Presents frames until the condition holds; false after FRAME_LIMIT frames.
bool framesUntil(const std::function<bool()>& condition) {
  for (int frame = 0; frame < FRAME_LIMIT; ++frame) {
    // The condition is checked after each presented frame, so it sees the state that frame left.
    presentFrame();
    if (condition()) return true;
  }
  return false;
}

// Takes the window system's events without a frame (so nothing is consumed) until the
// condition holds.
bool pumpsUntil(const std::function<bool()>& condition) {
  for (int pump = 0; pump < 20 * FRAME_LIMIT; ++pump) {
    // Only takes pending window-system events. Unlike presentFrame, it leaves mouse motion
    // unconsumed, which MotionIsConsumedOncePerFrame relies on.
    pumpMessages(engine(), nullptr);
    if (condition()) return true;
  }
  return false;
}

class XWindowInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created even when a tool is missing, so SetUp can skip with the reason and TearDownTestSuite
    // can delete it.
    desktop = new Desktop();
    desktop->xdotool = test::findProgram("xdotool");
    desktop->timeoutTool = test::findProgram("timeout");
    if (test::findProgram("Xvfb").empty() || desktop->xdotool.empty() || desktop->timeoutTool.empty()) {
      desktop->skipReason = "Xvfb, xdotool or timeout missing";
      return;
    }
    desktop->logs = std::make_unique<test::TemporaryFolder>();
    desktop->server = std::make_unique<test::VirtualDisplay>("1024x768x24");
    desktop->display = desktop->server->variable();
    if (desktop->display.empty()) {
      desktop->skipReason = "Xvfb did not start";
      return;
    }
    // Points this process, and so SDL's x11 driver, at the Xvfb server before any window is made.
    setenv("DISPLAY", desktop->display.substr(8).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // TMPDIR points at the suite's own temporary folder, so temporary files made under it stay out
    // of the shared one.
    setenv("TMPDIR", desktop->logs->path().c_str(), 1);
    // Focus changes must not pause the frames the tests wait on.
    projectSettings().debugMode = 1;
    auto* created = new OpenGLVerivure();
    setEngine(created);
    // On failure the engine is deleted and unset here, because TearDownTestSuite only releases
    // desktop->engine, which stays null.
    if (!createGlWindow(created, nullptr, WIDTH, HEIGHT, 0, 1000, 0)) {
      delete created;
      setEngine(nullptr);
      desktop->skipReason = "no OpenGL window on Xvfb";
      return;
    }
    desktop->engine = created;
    setMainWindow(created->window);
    platform::setWindowCaption(created->window, "Input probe");
    platform::showWindow(created->window);
    // The key tests press Escape, so it must not end the program.
    setEscapeEndsProgram(0);
    installInputHooks();
    createInput();
    // false: no exclusive mouse at start, so xdotool can move the pointer freely.
    initInput(created->window, false);
    applyMouseMode();
    presentFrame();
    // --sync makes xdotool wait until a visible window with exactly this name exists.
    test::ProcessResult search = xdo({"search", "--sync", "--onlyvisible", "--name", "^Input probe$"});
    if (search.exitCode != 0) {
      desktop->skipReason = "window not found by xdotool";
      return;
    }
    // The first line of output is the window id that every later xdotool call uses.
    desktop->windowId = search.standardOutput.substr(0, search.standardOutput.find('\n'));
    // At 100,100 on the 1024 by 768 screen, the whole 320 by 240 window is on screen for pointer
    // moves.
    xdo({"windowmove", "--sync", desktop->windowId, "100", "100"});
    xdo({"windowfocus", "--sync", desktop->windowId});
    // No key test could pass without keyboard focus, so the suite skips instead.
    if (!framesUntil([] { return platform::hasKeyboardFocus(mainWindow()); }))
      desktop->skipReason = "the window never got the keyboard focus";
  }
  static void TearDownTestSuite() {
    // Runs even when start-up stopped early. InputWithoutStartup shows that shutdownInput copes
    // with no input object.
    shutdownInput();
    if (desktop->engine) {
      releaseGlResources(desktop->engine);
      delete desktop->engine;
      setEngine(nullptr);
      setMainWindow(nullptr);
    }
    delete desktop;
    desktop = nullptr;
  }
  void SetUp() override {
    if (!desktop->skipReason.empty()) GTEST_SKIP() << desktop->skipReason;
    // Each test starts unturned, whatever an earlier test left.
    engine()->orientation = 0;
  }
  void TearDown() override {
    if (!desktop->skipReason.empty()) return;
    // Shows the pointer again and drops pending characters and clicks, so one test's leftovers
    // cannot satisfy the next.
    showMousePointer(1);
    engine()->orientation = 0;
    dropTypedCharsAndClicks();
  }

  static void press(const std::string& key, int number) {
    ASSERT_EQ(xdo({"keydown", key}).exitCode, 0);
    // The release is sent only after the press has shown, so no press can come and go between two
    // frames unseen.
    EXPECT_TRUE(framesUntil([number] { return keyState(number) == 1; })) << key << " never read as key " << number;
    ASSERT_EQ(xdo({"keyup", key}).exitCode, 0);
    EXPECT_TRUE(framesUntil([number] { return keyState(number) == 0; })) << key << " never released";
  }
  // Moves the pointer to window pixel (x, y) and waits until the cursor is there.
  static void pointAt(int x, int y) {
    ASSERT_EQ(xdo({"mousemove", "--window", desktop->windowId, std::to_string(x), std::to_string(y)}).exitCode,
              0);
    // Compared in window pixels through platform::readMouse, with no orientation turn applied.
    ASSERT_TRUE(pumpsUntil([x, y] {
      platform::MouseReading reading = platform::readMouse();
      return reading.x == x && reading.y == y;
    })) << "pointer never reached " << x << "," << y;
  }
};

TEST_F(XWindowInput, KeysReadByTheirScanCodes) {
  struct KeyCase {
    const char* key;
    int number;
  };
  // X key names paired with the key numbers keyState reports for them. The arrows, keypad Enter
  // and right Control read above 127.
  const KeyCase keys[] = {{"Escape", 1}, {"Return", 28},  {"KP_Enter", 156}, {"Up", 200},   {"Left", 203},
                          {"Right", 205}, {"Down", 208}, {"a", 30},         {"z", 44},     {"space", 57},
                          {"Super_L", 219}, {"KP_1", 79}, {"F4", 62},        {"Control_R", 157}};
  for (const KeyCase& c : keys) press(c.key, c.number);
  // With nothing held, these read 0 whether or not they wrap.
  for (int code : {-1, 256, 1000}) EXPECT_EQ(keyState(code), 0) << code;
}

TEST_F(XWindowInput, KeyNumbersAreTakenModulo256) {
  ASSERT_EQ(xdo({"keydown", "Escape"}).exitCode, 0);
  ASSERT_TRUE(framesUntil([] { return keyState(1) == 1; }));
  // Worked: 257 and 1 + 256 × 4096 wrap to 1, and -255 and INT_MIN + 1 also land on 1, because
  // negatives wrap up by a multiple of 256. 256 wraps to 0, 258 to 2, -1 to 255 and INT_MIN to 0,
  // so none of them reads Escape.
  for (int code : {257, 1 + 256 * 4096, -255, INT_MIN + 1}) EXPECT_EQ(keyState(code), 1) << code;
  for (int code : {256, 258, -1, INT_MIN}) EXPECT_EQ(keyState(code), 0) << code;
  ASSERT_EQ(xdo({"keyup", "Escape"}).exitCode, 0);
  // Checked through 257, which wraps to 1.
  EXPECT_TRUE(framesUntil([] { return keyState(257) == 0; }));
}

TEST_F(XWindowInput, OneKeyboardRefreshEvery129Queries) {
  ASSERT_EQ(xdo({"keydown", "a"}).exitCode, 0);
  ASSERT_TRUE(framesUntil([] { return keyState(30) == 1; }));
  // The query count below starts from this frame, so the refresh falls on query 129, 258 and so
  // on.
  presentFrame();
  ASSERT_EQ(xdo({"keyup", "a"}).exitCode, 0);
  // Without a frame only every 129th query reads the keyboard again, so the release shows
  // first on a multiple of 129, however long it takes to arrive.
  long queries = 0;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    ++queries;
    if (keyState(30) == 0) break;
    // The clock is read only every 4096 queries, and the deadline only stops a run that never sees
    // the release.
    if (queries % 4096 == 0 && Clock::now() > deadline) break;
  }
  // At least 129: none of the first 128 queries may read the keyboard again.
  EXPECT_GT(queries, 128);
  EXPECT_EQ(queries % 129, 0) << "the release showed on query " << queries;
}

TEST_F(XWindowInput, TypedCharactersQueueUpToSixteen) {
  dropTypedCharsAndClicks();
  // Seventeen letters, one more than the queue holds.
  ASSERT_EQ(xdo({"type", "--delay", "0", "abcdefghijklmnopq"}).exitCode, 0);
  // Events come in order: once Shift reads as down, every letter before it has been handled.
  ASSERT_EQ(xdo({"keydown", "Shift_L"}).exitCode, 0);
  ASSERT_TRUE(framesUntil([] { return keyState(42) == 1; }));
  ASSERT_EQ(xdo({"keyup", "Shift_L"}).exitCode, 0);
  std::string read;
  // Twenty reads, more than were queued. A read past the end gives empty text and adds nothing.
  for (int i = 0; i < 20; ++i) read += readTypedChar().text();
  EXPECT_EQ(read, "abcdefghijklmnop") << "the 17th character is dropped";

  // Return, keypad Enter, BackSpace and Tab each type one character, and Escape and Shift type
  // none, so four are waited for.
  ASSERT_EQ(xdo({"key", "Return", "KP_Enter", "BackSpace", "Tab", "Escape", "Shift_L"}).exitCode, 0);
  ASSERT_TRUE(framesUntil([] { return typedCharacterCount() >= 4; }));
  EXPECT_STREQ(readTypedChar().text(), "\n");
  EXPECT_STREQ(readTypedChar().text(), "\n") << "keypad Enter types like Return";
  EXPECT_STREQ(readTypedChar().text(), "\b");
  EXPECT_STREQ(readTypedChar().text(), "\t");
  EXPECT_STREQ(readTypedChar().text(), "") << "Escape types nothing";
}

TEST_F(XWindowInput, KeyToCharFollowsTheLayout) {
  struct CharCase {
    int code, us, de;
  };
  // Key numbers with their characters under the US and German layouts. 21 and 44 swap between y
  // and z. 39 gives ';' under US and 'ö' under German, which reads as -10 (246 - 256). Codes
  // without a character, and 0 and 300, give 0.
  const CharCase cases[] = {{30, 'a', 'a'}, {21, 'y', 'z'}, {44, 'z', 'y'}, {2, '1', '1'}, {57, ' ', ' '},
                            {14, 8, 8},     {28, 10, 10},   {156, 10, 10},  {1, 0, 0},     {42, 0, 0},
                            {200, 0, 0},    {39, ';', -10}, {0, 0, 0},      {300, 0, 0},
                            {55, '*', '*'}, {74, '-', '-'}, {78, '+', '+'}, {71, 0, 0},    {83, 0, 0}};
  // Checked under the layout the server starts with, which the test expects to be US.
  for (const CharCase& c : cases) EXPECT_EQ(keyToChar(c.code), c.us) << "us, key " << c.code;
  std::string setxkbmap = test::findProgram("setxkbmap");
  if (setxkbmap.empty()) GTEST_SKIP() << "setxkbmap missing: no second layout";
  ASSERT_EQ(test::runProcess({setxkbmap, "de"}, "", {desktop->display}).exitCode, 0);
  // The new layout shows only after some frames, so frames run until key 21 reads 'z'.
  bool switched = framesUntil([] { return keyToChar(21) == 'z'; });
  EXPECT_TRUE(switched) << "the German layout never showed";
  if (switched) {
    // 'ö' (0xF6) is above 127 and comes out negative.
    for (const CharCase& c : cases) EXPECT_EQ(keyToChar(c.code), c.de) << "de, key " << c.code;
  }
  // Put back whether or not the German checks passed, so later tests read US characters.
  test::runProcess({setxkbmap, "us"}, "", {desktop->display});
  EXPECT_TRUE(framesUntil([] { return keyToChar(21) == 'y'; }));
}

TEST_F(XWindowInput, MotionIsConsumedOncePerFrame) {
  pointAt(50, 60);
  // This frame consumes the motion of reaching (50, 60), leaving zero.
  presentFrame();
  EXPECT_EQ(mouseAxis(0), 0);
  ASSERT_EQ(xdo({"mousemove", "--window", desktop->windowId, "60", "75"}).exitCode, 0);
  // Pumping without a frame gathers the move from (50, 60) to (60, 75): 10 right and 15 down.
  ASSERT_TRUE(pumpsUntil([] { return mouseAxis(0) != 0; }));
  EXPECT_EQ(mouseAxis(0), 10);
  EXPECT_EQ(mouseAxis(0), 10) << "a second read in the same frame sees the same movement";
  EXPECT_EQ(mouseAxis(1), 15);
  presentFrame();
  EXPECT_EQ(mouseAxis(0), 0) << "the frame consumed it";
  EXPECT_EQ(mouseAxis(1), 0);
}

// Calls the query, without frames or pumps, until it gives the value; false after 10 s.
bool readsUntil(const std::function<int()>& query, int value) {
  // Nothing else refreshes input in this loop, so success shows that the query reads the device
  // itself.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  for (long reads = 1;; ++reads) {
    if (query() == value) return true;
    if (reads % 1024 == 0 && Clock::now() > deadline) return false;
  }
}

TEST_F(XWindowInput, MouseReadsSeeTheMouseWithoutAFrame) {
  pointAt(40, 40);
  presentFrame();
  ASSERT_EQ(xdo({"mousemove", "--window", desktop->windowId, "52", "33"}).exitCode, 0);
  // From (40, 40) to (52, 33) is 12 right and 7 up, so axis 1 reads -7.
  EXPECT_TRUE(readsUntil([] { return mouseAxis(0); }, 12));
  EXPECT_EQ(mouseAxis(1), -7);
  ASSERT_EQ(xdo({"mousedown", "1"}).exitCode, 0);
  // Axis 3 is the left button, as the button cases in WheelStepsAndButtons show.
  EXPECT_TRUE(readsUntil([] { return mouseAxis(3); }, 1)) << "a loop waiting for the button ends";
  ASSERT_EQ(xdo({"mouseup", "1"}).exitCode, 0);
  EXPECT_TRUE(readsUntil([] {
    int x, y, left, right;
    mouseState(x, y, left, right);
    return left;
  }, 0)) << "and one waiting for the release";
}

TEST_F(XWindowInput, WheelStepsAndButtons) {
  pointAt(30, 30);
  presentFrame();
  // X buttons 4 and 5 are wheel steps: three clicks of 4 read +3 on axis 2, and one click of 5
  // reads -1.
  ASSERT_EQ(xdo({"click", "--repeat", "3", "--delay", "0", "4"}).exitCode, 0);
  ASSERT_TRUE(pumpsUntil([] { return mouseAxis(2) == 3; })) << "three steps up";
  // The frame consumes the wheel total as well.
  presentFrame();
  EXPECT_EQ(mouseAxis(2), 0);
  ASSERT_EQ(xdo({"click", "5"}).exitCode, 0);
  ASSERT_TRUE(pumpsUntil([] { return mouseAxis(2) == -1; })) << "one step down";

  // Emptied so the check after the loop sees only these three presses.
  dropTypedCharsAndClicks();
  struct ButtonCase {
    const char* xButton;
    int axis;
  };
  // X numbers the left, right and middle buttons 1, 3 and 2, and they read on axes 3, 4 and 5.
  // mouseState reports only left and right.
  for (ButtonCase c : {ButtonCase{"1", 3}, ButtonCase{"3", 4}, ButtonCase{"2", 5}}) {
    ASSERT_EQ(xdo({"mousedown", c.xButton}).exitCode, 0);
    EXPECT_TRUE(pumpsUntil([&] { return mouseAxis(c.axis) == 1; })) << "button " << c.xButton;
    int x, y, left, right;
    mouseState(x, y, left, right);
    EXPECT_EQ(left, c.axis == 3 ? 1 : 0) << "button " << c.xButton;
    EXPECT_EQ(right, c.axis == 4 ? 1 : 0) << "button " << c.xButton;
    ASSERT_EQ(xdo({"mouseup", c.xButton}).exitCode, 0);
    EXPECT_TRUE(pumpsUntil([&] { return mouseAxis(c.axis) == 0; })) << "button " << c.xButton;
  }
  // The first take consumes every waiting press at once, so the second finds none.
  EXPECT_TRUE(takeTypedCharOrClick()) << "the presses are waiting";
  EXPECT_FALSE(takeTypedCharOrClick()) << "and were taken";
  EXPECT_EQ(mouseAxis(6), 0);
  EXPECT_EQ(mouseCount(), 1);
  // Only one mouse exists, so selecting mouse 3 leaves mouse 0 current.
  selectMouse(3);
  EXPECT_EQ(inputState()->currentMouse, 0);
}

TEST_F(XWindowInput, PositionTurnsWithTheScreenInAllFourOrientations) {
  struct TurnCase {
    int windowX, windowY, orientation, x, y;
  };
  // Worked for 320 by 240: orientation 1 maps (x, y) to (y, 319 - x), 2 to (319 - x, 239 - y), and
  // 3 to (239 - y, x). So (10, 20) gives (20, 309), (309, 219) and (219, 10).
  const TurnCase cases[] = {
      {10, 20, 0, 10, 20},   {10, 20, 1, 20, 309},  {10, 20, 2, 309, 219}, {10, 20, 3, 219, 10},
      {319, 239, 0, 319, 239}, {319, 239, 1, 239, 0}, {319, 239, 2, 0, 0},   {319, 239, 3, 0, 319},
  };
  for (const TurnCase& c : cases) {
    pointAt(c.windowX, c.windowY);
    engine()->orientation = c.orientation;
    int x, y, left, right;
    mouseState(x, y, left, right);
    EXPECT_EQ(x, c.x) << "orientation " << c.orientation << " at " << c.windowX << "," << c.windowY;
    EXPECT_EQ(y, c.y) << "orientation " << c.orientation << " at " << c.windowX << "," << c.windowY;
    double dx, dy, d1, d2;
    // The double overload gives the same turned position.
    mouseState(dx, dy, d1, d2);
    EXPECT_EQ(dx, c.x);
    EXPECT_EQ(dy, c.y);
  }
  // setMousePosition takes turned coordinates, so reading back under the same orientation gives
  // (5, 7).
  for (int orientation = 0; orientation < 4; ++orientation) {
    engine()->orientation = orientation;
    setMousePosition(5, 7);
    ASSERT_TRUE(pumpsUntil([] {
      int x, y, left, right;
      mouseState(x, y, left, right);
      return x == 5 && y == 7;
    })) << "setMousePosition under orientation " << orientation;
  }
}

// Pointer events before a key press are taken once the press reads as down: the window
// system delivers them in order.
void pumpPastAMarkerKey() {
  ASSERT_EQ(xdo({"keydown", "Shift_L"}).exitCode, 0);
  ASSERT_TRUE(pumpsUntil([] {
    // No frame runs here, so the keyboard is refreshed by hand for keyState to see the marker.
    refreshKeyboard();
    return keyState(42) == 1;
  }));
  ASSERT_EQ(xdo({"keyup", "Shift_L"}).exitCode, 0);
  ASSERT_TRUE(pumpsUntil([] {
    refreshKeyboard();
    return keyState(42) == 0;
  }));
}

TEST_F(XWindowInput, RelativeMotionStaysOnTheLastPixel) {
  pointAt(160, 120);
  showMousePointer(0);
  // Relative mode is checked after the pointer is hidden. Servers that cannot give it skip the
  // test.
  if (!inputState()->relativeMouse) GTEST_SKIP() << "no relative mouse mode here";
  presentFrame();
  EXPECT_EQ(inputState()->systemCursor, 0);
  // The bottom-right window pixel as the program sees it in each orientation.
  const Point corners[] = {{319, 239}, {239, 0}, {0, 0}, {0, 319}};
  for (int orientation = 0; orientation < 4; ++orientation) {
    engine()->orientation = orientation;
    // Far beyond the bottom-right corner: the position stops on the last pixel.
    ASSERT_EQ(xdo({"mousemove_relative", "--", "900", "900"}).exitCode, 0);
    pumpPastAMarkerKey();
    int x, y, left, right;
    mouseState(x, y, left, right);
    EXPECT_EQ(x, corners[orientation].x) << "orientation " << orientation;
    EXPECT_EQ(y, corners[orientation].y) << "orientation " << orientation;
    // The query consumed the movement; storing the turned position back moves nothing.
    EXPECT_EQ(mouseAxis(0), 0) << "no phantom movement, orientation " << orientation;
    EXPECT_EQ(mouseAxis(1), 0) << "no phantom movement, orientation " << orientation;
    presentFrame();
    // Moving back 50 left and 30 up from the corner must read exactly that, with nothing left over
    // from the clamped move.
    ASSERT_EQ(xdo({"mousemove_relative", "--", "-50", "-30"}).exitCode, 0);
    pumpPastAMarkerKey();
    EXPECT_EQ(mouseAxis(0), -50);
    EXPECT_EQ(mouseAxis(1), -30);
    presentFrame();
  }
}

// A debugger break gives a hidden, relative mouse back to the system; the next poll with the
// window focused takes it again, unless the program has shown the pointer meanwhile.
TEST_F(XWindowInput, ADebuggerBreakGivesTheMouseBackUntilTheNextPoll) {
  pointAt(160, 120);
  showMousePointer(0);
  if (!inputState()->relativeMouse) GTEST_SKIP() << "no relative mouse mode here";
  // Relative mode ends at once. The next frame, with the window still focused, takes it back.
  inputHooks().releaseMouse();
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  presentFrame();
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
  EXPECT_TRUE(inputState()->relativeMouse);

  inputHooks().releaseMouse();
  // The pointer is shown before the next poll, so that poll leaves the mouse with the system.
  showMousePointer(1);
  presentFrame();
  EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
  EXPECT_EQ(inputState()->systemCursor, 1);
}

// The waits block until a press and a release; a second thread drives xdotool and lets go once
// the frame loop has seen the press (watched through its input hooks).
std::atomic<bool> pressSeen{false};
// The hooks' original functions, kept so the wrappers can call them and the test can put them
// back.
bool (*realKeyDown)(int) = nullptr;
void (*realMouseSnapshot)(int*, int*, unsigned*) = nullptr;

TEST_F(XWindowInput, WaitForKeyAndMouseButtonNeedAPressAndARelease) {
  InputHooks& hooks = inputHooks();
  realKeyDown = hooks.isKeyDown;
  realMouseSnapshot = hooks.mouseSnapshot;
  // Lambdas without captures, so they convert to the hooks' plain function pointers. They reach
  // the originals through the globals instead.
  hooks.isKeyDown = [](int key) {
    bool down = realKeyDown(key);
    // Key 30 is 'a', the key the helper thread presses.
    if (down && key == 30) pressSeen = true;
    return down;
  };
  hooks.mouseSnapshot = [](int* x, int* y, unsigned* buttons) {
    realMouseSnapshot(x, y, buttons);
    if (*buttons & 1) pressSeen = true;
  };
  // Holds the press until the loop has seen it or 20 seconds pass, then releases it, so the wait
  // gets both halves.
  auto pressUntilSeen = [](std::vector<std::string> down, std::vector<std::string> up) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    xdo(down);
    while (!pressSeen && Clock::now() < deadline) std::this_thread::yield();
    xdo(up);
  };
  pressSeen = false;
  std::thread keys(pressUntilSeen, std::vector<std::string>{"keydown", "a"}, std::vector<std::string>{"keyup", "a"});
  // Blocks this thread until both the press and the release arrive, which the helper thread
  // supplies.
  waitForKey();
  keys.join();
  EXPECT_TRUE(pressSeen);
  EXPECT_EQ(keyState(30), 0) << "waitForKey returns after the release";

  pointAt(40, 40);
  pressSeen = false;
  std::thread buttons(pressUntilSeen, std::vector<std::string>{"mousedown", "1"},
                      std::vector<std::string>{"mouseup", "1"});
  waitForMouseButton();
  buttons.join();
  EXPECT_TRUE(pressSeen);
  EXPECT_EQ(mouseAxis(3), 0) << "waitForMouseButton returns after the release";
  // Puts the original hooks back for later tests.
  hooks.isKeyDown = realKeyDown;
  hooks.mouseSnapshot = realMouseSnapshot;
}

}  // namespace
}  // namespace vantrel
