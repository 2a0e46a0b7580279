// The input object without a display (SDL's offscreen driver): start-up log lines and mouse
// modes, the typed-character commands, keyToChar's fixed codes, and commands before start-up.
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "input/input_state.h"
#include "tests/support/test_support.h"
#include "tests/window/window_fixture.h"
#include "window/typed_characters.h"

namespace vantrel {
namespace {

// Tests the input object on SDL's offscreen driver, with no real display. readErrorLog returns the
// whole runtime log, so a test can save its length and then search only the text appended after
// it. The no-start-up test first asserts that no input object exists, so every query must return
// zero and every command must do nothing. The other tests pair createInput with shutdownInput, so
// the next test again finds no input object.
std::string readErrorLog() { return test::readWholeFile(runtimeLogPath().text()); }

TEST(InputWithoutStartup, CommandsAreHarmless) {
  ASSERT_EQ(inputState(), nullptr);
  EXPECT_EQ(keyState(1), 0);
  EXPECT_EQ(mouseAxis(0), 0);
  // The outputs start at 7, so the zero sum detects an output that mouseState left unwritten.
  int x = 7, y = 7, b1 = 7, b2 = 7;
  mouseState(x, y, b1, b2);
  EXPECT_EQ(x + y + b1 + b2, 0);
  setMousePosition(3, 3);
  showMousePointer(0);
  selectMouse(2);
  EXPECT_EQ(joystickCount(), 0);
  EXPECT_EQ(joyPovY(0), 0);
  joystickState(x, y, b1, b2);
  EXPECT_EQ(x + y + b1 + b2, 0);
  // Shutting down when nothing was started must also do nothing.
  shutdownInput();
}

TEST(InputStartup, ExclusiveMouseWithoutRelativeModeIsLoggedAndFollowsMotion) {
  REQUIRE_WINDOW(engine, 64, 48);
  // The log length is saved here so that only the lines start-up appends are searched below.
  std::string log = readErrorLog();
  createInput();
  // Asking for the exclusive mouse still succeeds here. The offscreen driver cannot give relative
  // mode, so start-up logs the two lines checked below instead.
  EXPECT_EQ(initInput(engine->window, true), 0) << "the offscreen driver has no relative mouse mode";
  std::string added = readErrorLog().substr(log.size());
  EXPECT_NE(added.find("can't aquire mouse - first try\nNo DX_Mouse\n"), std::string::npos) << added;
  EXPECT_EQ(inputState()->systemCursor, 0);
  EXPECT_EQ(inputState()->mice.size(), 1u);
  applyMouseMode();
  EXPECT_EQ(inputState()->systemCursor, 0);
  showMousePointer(1);
  EXPECT_EQ(inputState()->systemCursor, 1);
  // The window is 64 by 48, so x 500 is clamped to 63 and y -4 to 0.
  setMousePosition(500, -4);
  EXPECT_EQ(inputState()->mice[0].x, 63) << "kept on the last pixel";
  EXPECT_EQ(inputState()->mice[0].y, 0);
  EXPECT_EQ(mouseCount(), 1);
  shutdownInput();
  EXPECT_EQ(inputState(), nullptr);
}

TEST(InputStartup, TypedCharactersAndFixedKeyCharacters) {
  createInput();
  // Cleared first so nothing queued by an earlier test is read back.
  clearTypedCharacters();
  EXPECT_STREQ(readTypedChar().text(), "");
  // 13 comes back as a newline and 0xE9 as that single byte, in the order they were offered.
  offerTypedCharacter(13);
  offerTypedCharacter(0xE9);
  EXPECT_STREQ(readTypedChar().text(), "\n");
  EXPECT_STREQ(readTypedChar().text(), "\xE9");
  offerTypedCharacter('x');
  // A take reports and consumes the pending entry, so the second call finds none.
  EXPECT_TRUE(takeTypedCharOrClick());
  EXPECT_FALSE(takeTypedCharOrClick());
  offerTypedCharacter('y');
  dropTypedCharsAndClicks();
  EXPECT_STREQ(readTypedChar().text(), "");
  struct Fixed {
    int code, character;
  };
  // Key codes paired with the character keyToChar must give with no keyboard layout behind it.
  // Codes outside 0 to 255 give 0.
  for (Fixed c : {Fixed{14, 8}, Fixed{28, 10}, Fixed{156, 10}, Fixed{42, 0}, Fixed{58, 0}, Fixed{221, 0},
                  Fixed{29, 0}, Fixed{54, 0}, Fixed{56, 0}, Fixed{69, 0}, Fixed{-1, 0}, Fixed{256, 0}}) {
    EXPECT_EQ(keyToChar(c.code), c.character) << c.code;
  }
  // Out-of-range codes, including the largest int, must read as released.
  for (int code : {-1, 256, 0x7FFFFFFF}) EXPECT_EQ(keyState(code), 0) << code;
  shutdownInput();
}

}  // namespace
}  // namespace vantrel
