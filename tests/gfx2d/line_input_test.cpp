// The line input: its editing rules character by character, and the whole input driven by
// keys and text injected into the window's event queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx2d/large_images.h"
#include "gfx2d/line_editor.h"
#include "gfx2d/line_input.h"
#include "tests/gfx2d/gl_fixture.h"
#include "window/frame_loop.h"
#include "window/typed_characters.h"

namespace vantrel {
namespace {

// Stands for a round in which no character was typed; the editor counts it as an idle round, and
// in the table it leaves the text unchanged.
constexpr int NONE = -1;

// Each case feeds its characters in order and stops at the first one that take reports as a line
// end, so nothing after it is taken: "x" followed by 'a' and '\n' gives "xa" with ended true.
// Masking '\xe9' with 0xff gives 233 rather than a negative value where char is signed.
TEST(LineEditor, TypedCharactersEditTheTextUntilALineEnd) {
  struct Case {
    const char* start;
    std::vector<int> typed;
    const char* text;
    bool ended;
  } cases[] = {
      {"", {'a', 'b', '\r'}, "ab", true},
      {"x", {'a', '\n'}, "xa", true},
      {"abc", {'\b', '\b', 'z'}, "az", false},
      {"", {'\b', 'q', '\r'}, "q", true},  // backspace on an empty text does nothing
      {"", {'\t', ' ', NONE, '~', '\xe9' & 0xff}, "\t ~\xe9", false},
  };
  for (const Case& c : cases) {
    LineEditor editor(c.start);
    bool ended = false;
    for (int character : c.typed) {
      if (ended) break;
      ended = editor.take(character);
    }
    EXPECT_EQ(ended, c.ended) << c.text;
    EXPECT_STREQ(editor.text().text(), c.text);
  }
}

// The cursor starts hidden and flips once every 21 idle rounds: it is still hidden after 20, shown
// from the 21st round (index 20) through index 40, and hidden again at index 41.
TEST(LineEditor, TheCursorFlipsAfterMoreThanTwentyRoundsWithoutACharacter) {
  LineEditor editor("ab");
  std::vector<bool> visible;
  for (int round = 0; round < 63; ++round) {
    editor.take(NONE);
    visible.push_back(editor.cursorVisible());
  }
  EXPECT_FALSE(visible[19]);
  EXPECT_TRUE(visible[20]);  // the 21st idle round
  EXPECT_TRUE(visible[40]);
  EXPECT_FALSE(visible[41]);
  EXPECT_TRUE(visible[62]);
  EXPECT_STREQ(editor.shown().text(), "ab_");
  editor.take('c');  // typing does not count towards the blink
  EXPECT_STREQ(editor.shown().text(), "abc_");
  EXPECT_STREQ(editor.text().text(), "abc");
}

// SetUp pumps the window's messages before clearing the typed characters, so events left queued by
// an earlier test are turned into characters and then dropped instead of reaching this one.
class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = test::glEngine();
    if (!engine_) GTEST_SKIP() << "no GL context on this machine";
    resetRenderState(engine_);
    pumpMessages(engine_, nullptr);
    clearTypedCharacters();
  }
  void TearDown() override {
    if (!engine_) return;
    clearTypedCharacters();
  }
  // The text is cut to the event's buffer size, and the event only waits in the queue until the
  // input pumps messages.
  static void typeText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, text, sizeof event.text.text);
    SDL_PushEvent(&event);
  }
  static void pressKey(SDL_Scancode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
  }
  OpenGLVerivure* engine_ = nullptr;
};

// For each end key, "ab", a backspace and "c" turn the starting "x" into "xac". Text typed after
// the end key is not taken into the line and is cleared at the end of each pass, so the second
// pass starts empty.
TEST_F(LineInput, KeysAndTextEditTheLineUntilReturnOrKeypadEnter) {
  for (SDL_Scancode end : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
    typeText("ab");
    pressKey(SDL_SCANCODE_BACKSPACE);
    typeText("c");
    pressKey(end);
    typeText("left for later");
    StringValue text = "x";
    inputLine(text, 10, 20, 1);
    EXPECT_STREQ(text.text(), "xac");
    // The input uses large image 3 while it runs, and it must be empty again once the line ends.
    EXPECT_EQ(largeImage(3).tilesX, 0) << "the borrowed large image is released";
    clearTypedCharacters();
  }
}

// Each value is ended by a different key, so both Return and keypad Enter end a number input.
TEST_F(LineInput, NumbersAreReadAsTyped) {
  typeText("42");
  pressKey(SDL_SCANCODE_RETURN);
  EXPECT_EQ(inputInteger(0, 0, 0), 42);
  typeText("-2.5");
  pressKey(SDL_SCANCODE_KP_ENTER);
  EXPECT_DOUBLE_EQ(inputNumber(0, 0, 0), -2.5);
}

}  // namespace
}  // namespace vantrel
