// Line input: a line typed by the user, echoed on the screen over the picture that was there
// until Return (or keypad Enter) ends it.
#pragma once

#include "core/string_value.h"

namespace vantrel {

// Reads a line into text, which the user edits from its current contents: typed characters
// are appended, Backspace removes the last one, Return, keypad Enter or a line feed end the
// line. The text is drawn at (x, y) with the current font (proportional or in fixed cells)
// over the screen as it was, followed by a blinking "_", and a frame is presented for every
// character. Without a window nothing is read and text stays as it is.
void inputLine(StringValue& text, double x, double y, int proportional);
// inputLine from an empty text, converted to a number as text conversions do.
int inputInteger(double x, double y, int proportional);
double inputNumber(double x, double y, int proportional);

}  // namespace vantrel
