// The frame-slot rule on an injected clock, the frame rate and frame time, the message
// callback per queued event, pausing from focus events, and the typed characters.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/named_functions.h"
#include "core/project_settings.h"
#include "platform/window.h"
#include "tests/window/window_fixture.h"
#include "window/engine.h"
#include "window/frame_loop.h"
#include "window/typed_characters.h"

namespace vantrel {
namespace {

// Fake time in milliseconds; fakeSleep records each requested sleep and moves the clock by it, so
// waiting costs no real time.
double fakeNow = 0;
double tick = 0;  // how far each reading moves the fake clock
std::vector<int> sleeps;
// The reading is returned before the clock advances by tick, so with tick 0 time moves only
// through fakeSleep or direct changes to fakeNow.
double fakeClock() {
  double reading = fakeNow;
  fakeNow += tick;
  return reading;
}
void fakeSleep(int milliseconds) {
  sleeps.push_back(milliseconds);
  fakeNow += milliseconds;
}

int pauseCalls = 0;
int resumeCalls = 0;
int messageCalls = 0;
std::vector<int> queuedDuringCallback;  // the user code of the first queued event, per call
int onPause() { return ++pauseCalls; }
int onResume() { return ++resumeCalls; }
// Peeks without removing, so the recorded code shows which event was first in the queue while the
// callback ran, or -1 if none.
int onMessage() {
  ++messageCalls;
  SDL_Event first;
  bool queued = SDL_PeepEvents(&first, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
  queuedDuringCallback.push_back(queued && first.type == SDL_USEREVENT ? first.user.code : -1);
  return 0;
}
// The null pair ends the table.
const NamedFunction TABLE[] = {{onPause, "QZR_ON_PAUSE"},
                               {onResume, "QZR_ON_RESUME"},
                               {onMessage, "QZR_WIN32_MSG"},
                               {nullptr, nullptr}};

class FrameLoop : public ::testing::Test {
 protected:
  // The fake clock starts at 10000 ms and tick 0; calling elapsedMs once makes that first reading
  // the timer base.
  void SetUp() override {
    setNamedFunctionTable(TABLE);
    fakeNow = 10000;
    tick = 0;
    sleeps.clear();
    setClockFunctions(fakeClock, fakeSleep);
    elapsedMs();  // the fake clock's first reading becomes the timer base
  }
  // Null functions hand the clock back for tests outside this fixture.
  void TearDown() override { setClockFunctions(nullptr, nullptr); }

  // Pumping without a callback empties events left by earlier tests.
  static void drainQueue(OpenGLVerivure* e) { pumpMessages(e, nullptr); }
  static void pushFocus(Uint8 which) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    SDL_PushEvent(&event);
  }
};

// With frame = 16.67 ms: 5 ms late keeps the schedule (next slot = due slot + frame), 20 ms late
// skips one slot (+ 2 frames), and 40 ms late, past two frames, restarts from now (+ 40 + frame);
// none of these sleeps.
TEST_F(FrameLoop, LatePresentsKeepSkipOrRestartTheSchedule) {
  REQUIRE_WINDOW(e);
  const double frame = 1000.0 / 60;
  struct Case {
    double late;
    double nextAfter;  // relative to the slot that was due
  };
  const Case cases[] = {{5, frame}, {20, 2 * frame}, {40, 40 + frame}};
  for (const Case& c : cases) {
    e->frameTime = frame;
    // A slot 100 ms ahead followed by a 100 + late ms jump leaves the present exactly late ms past
    // its slot.
    double slot = elapsedMs() + 100;
    e->nextFrameTime = slot;
    fakeNow += 100 + c.late;
    sleeps.clear();
    ASSERT_TRUE(swapAndWait(e, nullptr));
    EXPECT_TRUE(sleeps.empty()) << c.late << " ms late must not wait";
    EXPECT_NEAR(e->nextFrameTime, slot + c.nextAfter, 1e-9) << c.late << " ms late";
  }
}

// The slot is 16 ms ahead, so one sleep of 16 - 3 = 13 ms is taken and the rest is spun away; tick
// 0.25 makes each clock reading move, so the spin ends.
TEST_F(FrameLoop, AnEarlyPresentSleepsWithMarginAndReturnsAtItsSlot) {
  REQUIRE_WINDOW(e);
  e->frameTime = 1000.0 / 60;
  double slot = elapsedMs() + 16;
  e->nextFrameTime = slot;
  tick = 0.25;
  swapAndWait(e, nullptr);
  // Back to a still clock, so the reading below does not run on.
  tick = 0;
  ASSERT_EQ(sleeps, std::vector<int>{13}) << "sleep 16 - 3 ms, then spin with the pump";
  // The wait ends once 1 ms or less remains.
  double remaining = slot - elapsedMs();
  EXPECT_LE(remaining, 1.0);
  EXPECT_GT(remaining, 0.0);
  EXPECT_NEAR(e->nextFrameTime, slot + e->frameTime, 1e-9);
}

TEST_F(FrameLoop, FrameRateIsTruncatedToWholeFrames) {
  REQUIRE_WINDOW(e);
  struct Case {
    double rate, frameTime;
  };
  const Case cases[] = {{60, 1000.0 / 60}, {59.9, 1000.0 / 59}, {0.5, 2.0}, {0, 2.0}, {-30, 2.0},
                        {std::nan(""), 2.0}, {1e12, 1000.0 / 1e12}};
  for (const Case& c : cases) {
    setFrameRate(c.rate);
    EXPECT_DOUBLE_EQ(e->frameTime, c.frameTime) << "rate " << c.rate;
  }
  // The frame rate is restored to 60 for later tests.
  setFrameRate(60);
}

// setFrameStamps makes both stamps equal; a slot 100 ms in the past keeps presentFrame from
// sleeping, so with tick 0 only the 25 ms step moves the clock and the next frame time reads 25.
TEST_F(FrameLoop, FrameTimeIsOneUntilTwoPresentsDiffer) {
  REQUIRE_WINDOW(e);
  e->frameTime = 1000.0 / 60;
  setFrameStamps(elapsedMs());
  EXPECT_DOUBLE_EQ(frameTimeMs(), 1.0) << "start-up stamps are equal";
  e->nextFrameTime = elapsedMs() - 100;  // no waiting, so the clock only moves when told
  presentFrame();
  EXPECT_DOUBLE_EQ(frameTimeMs(), 1.0) << "two stamps at the same time never give 0";
  fakeNow += 25;
  e->nextFrameTime = elapsedMs() - 100;
  presentFrame();
  EXPECT_DOUBLE_EQ(frameTimeMs(), 25.0);
}

// Five user events give five callback runs, and each run peeked its own event at the queue front,
// so the callback runs before that event is taken off.
TEST_F(FrameLoop, MessageCallbackRunsOncePerEventWhileItIsStillQueued) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  messageCalls = 0;
  queuedDuringCallback.clear();
  for (int code = 0; code < 5; ++code) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = code;
    SDL_PushEvent(&event);
  }
  ASSERT_NE(messageCallback(), nullptr);
  EXPECT_TRUE(pumpMessages(e, messageCallback()));
  EXPECT_EQ(messageCalls, 5);
  EXPECT_EQ(queuedDuringCallback, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(platform::isEventQueued());
}

// Two focus losses pause once and mark the caption with " <pause>"; two gains queued before the
// next present let the pause loop resume once.
TEST_F(FrameLoop, FocusLossPausesOnceAndFocusGainResumesOnce) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  setRuntimeTitle("Probe");
  projectSettings().debugMode = 0;
  pauseCalls = resumeCalls = 0;
  pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  e->nextFrameTime = elapsedMs() - 100;
  presentFrame();
  EXPECT_EQ(pauseCalls, 1);
  EXPECT_EQ(resumeCalls, 0);
  EXPECT_TRUE(isPaused());
  EXPECT_EQ(platform::windowCaption(e->window), "Probe <pause>");

  // The next present holds in the pause loop until the focus comes back.
  pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
  pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
  e->nextFrameTime = elapsedMs() - 100;
  presentFrame();
  EXPECT_EQ(pauseCalls, 1);
  EXPECT_EQ(resumeCalls, 1);
  EXPECT_FALSE(isPaused());
  EXPECT_EQ(platform::windowCaption(e->window), "Probe");
}

// The title command shows at once, and keeps the pause mark while the window has no focus.
TEST_F(FrameLoop, TheTitleCommandChangesTheCaption) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  projectSettings().debugMode = 0;
  setRuntimeTitle("Level 1");
  EXPECT_EQ(platform::windowCaption(e->window), "Level 1");
  pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  // Pumping alone handles the focus loss and sets the pause, so the title below gets the pause
  // mark.
  pumpMessages(e, nullptr);
  setRuntimeTitle("Level 2");
  EXPECT_EQ(platform::windowCaption(e->window), "Level 2 <pause>");
  pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
  pumpMessages(e, nullptr);
  EXPECT_EQ(platform::windowCaption(e->window), "Level 2");
  EXPECT_FALSE(isPaused());
}

// With debugMode 1 a focus loss neither pauses nor calls the pause callback; the setting is put
// back to 0 for later tests.
TEST_F(FrameLoop, DebugModeNeverPauses) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  setRuntimeTitle("Probe");
  projectSettings().debugMode = 1;
  pauseCalls = resumeCalls = 0;
  pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  pumpMessages(e, nullptr);
  EXPECT_EQ(pauseCalls, 0);
  EXPECT_FALSE(isPaused());
  EXPECT_EQ(platform::windowCaption(e->window), "Probe");
  projectSettings().debugMode = 0;
}

int mediaSteps = 0;

// The media hook runs once per present, and again in the pause loop before the present's own step,
// so a pause with a queued resume gives at least 2; the hook is cleared at the end.
TEST_F(FrameLoop, TheMediaStepRunsEachPresentAndWhilePaused) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  projectSettings().debugMode = 0;
  mediaSteps = 0;
  frameHooks().serviceMediaLoop = [] { ++mediaSteps; };
  e->nextFrameTime = elapsedMs() - 100;
  presentFrame();
  EXPECT_EQ(mediaSteps, 1) << "once per present";
  pushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
  pumpMessages(e, nullptr);
  ASSERT_TRUE(isPaused());
  pushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
  mediaSteps = 0;
  e->nextFrameTime = elapsedMs() - 100;
  presentFrame();
  EXPECT_GE(mediaSteps, 2) << "the pause loop keeps looping music going before the present's own step";
  frameHooks().serviceMediaLoop = nullptr;
}

// Codes 0, 1, 27 and 31 are dropped, 13 is stored as 10, 8, 9, 10 and all codes from 32 up to 255
// are kept; an empty buffer reads -1, so each offer and take pair checks exactly one character.
TEST(TypedCharacters, ControlCharactersAndTheLimit) {
  clearTypedCharacters();
  const struct {
    unsigned char offered;
    int stored;  // -1: ignored
  } cases[] = {{0, -1}, {13, 10}, {10, 10}, {8, 8}, {9, 9}, {27, -1}, {1, -1}, {31, -1}, {32, 32},
               {'a', 'a'}, {0xE9, 0xE9}, {255, 255}};
  for (const auto& c : cases) {
    offerTypedCharacter(c.offered);
    EXPECT_EQ(takeTypedCharacter(), c.stored) << "character " << int(c.offered);
  }
  // Seventeen letters overflow the 16-character buffer, so the last is dropped.
  for (int i = 0; i < 17; ++i) offerTypedCharacter(static_cast<unsigned char>('A' + i));
  EXPECT_EQ(typedCharacterCount(), 16);
  std::string read;
  for (int c; (c = takeTypedCharacter()) >= 0;) read.push_back(static_cast<char>(c));
  EXPECT_EQ(read, "ABCDEFGHIJKLMNOP") << "the 17th character is dropped";
  offerTypedCharacter('x');
  EXPECT_EQ(takeTypedCharacter(), 'x') << "after a read there is room again";
}

TEST_F(FrameLoop, TextInputAndReturnReachTheTypedCharacters) {
  REQUIRE_WINDOW(e);
  drainQueue(e);
  clearTypedCharacters();
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The UTF-8 text decodes to code points; those up to 255 are kept, the euro sign above that is
  // dropped, and the Return and Backspace keys add 10 and 8.
  SDL_strlcpy(text.text.text, "a\xc3\xa9\xe2\x82\xac", sizeof text.text.text);  // a, e-acute, euro
  SDL_PushEvent(&text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RETURN;
  SDL_PushEvent(&key);
  key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  SDL_PushEvent(&key);
  pumpMessages(e, nullptr);
  std::vector<int> read;
  for (int c; (c = takeTypedCharacter()) >= 0;) read.push_back(c);
  EXPECT_EQ(read, (std::vector<int>{'a', 0xE9, 10, 8})) << "Latin-1 kept, the euro sign dropped, 13 read as 10";
}

}  // namespace
}  // namespace vantrel
