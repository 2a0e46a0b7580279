// The line input: its editing rules character by character, and the whole input driven by
// keys and text injected into the window's event queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx2d/line_editor.h"

namespace vantrel {
namespace {

constexpr int NONE = -1;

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

}  // namespace
}  // namespace vantrel
