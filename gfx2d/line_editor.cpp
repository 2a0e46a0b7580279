// The line input's editing rules.
#include "gfx2d/line_editor.h"

namespace vantrel {

namespace {
// The counter must exceed this, so the cursor flips every 21 rounds without a character.
constexpr int BLINK_ROUNDS = 20;
}

bool LineEditor::take(int character) {
  if (character == '\r' || character == '\n') return true;
  if (character == '\b') {
    // Backspace on an empty text does nothing; a typed character does not reset the idle count.
    if (text_.length > 0) truncateAt(text_, static_cast<int>(text_.length) - 1);
  } else if (character >= 0) {
    text_.appendByte(static_cast<char>(character));
  } else if (++idleRounds_ > BLINK_ROUNDS) {
    idleRounds_ = 0;
    cursorVisible_ = !cursorVisible_;
  }
  return false;
}

StringValue LineEditor::shown() const { return cursorVisible_ ? text_ + "_" : text_; }

}  // namespace vantrel
