// The editing rules of the on-screen line input: typed characters, backspace, both line
// ends, and the blinking cursor.
#pragma once

#include "core/string_value.h"

namespace vantrel {

class LineEditor {
 public:
  explicit LineEditor(const StringValue& text) : text_(text) {}

  // Takes the next typed character, or -1 when none was typed this round. Carriage return
  // and line feed end the line (true); backspace removes the last character; any other
  // character is appended. Every round without a character counts towards the cursor blink:
  // after more than 20 such rounds the cursor shows or hides.
  bool take(int character);
  const StringValue& text() const { return text_; }
  bool cursorVisible() const { return cursorVisible_; }
  // The text as shown: followed by "_" while the cursor is visible.
  StringValue shown() const;

 private:
  StringValue text_;
  int idleRounds_ = 0;
  bool cursorVisible_ = false;
};

}  // namespace vantrel
