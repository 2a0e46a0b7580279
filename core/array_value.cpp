// Array-bounds diagnostics and sorting of text arrays.
#include "core/array_value.h"

#include <algorithm>

#include "core/string_commands.h"

namespace vantrel {

namespace detail {

// Every dimension after the first is left out when its size is 0: sizes {10, 5, 0, 0} with indices
// {12, 1, 0, 0} put two bracketed numbers on each line. Both lines go to debug output and to
// standard error.
void reportBounds(const int32_t sizes[4], const int32_t indices[4]) {
  StringValue bounds = "bounds: ";
  StringValue access = "access: ";
  for (int d = 0; d < 4; ++d) {
    if (d > 0 && sizes[d] == 0) continue;
    bounds += "[";
    bounds += formatNumber(4, 0, sizes[d]);
    bounds += "]";
    access += "[";
    access += formatNumber(4, 0, indices[d]);
    access += "]";
  }
  bounds += "\n";
  access += "\n";
  debugOutput(bounds.text());
  debugOutput(access.text());
  printError(bounds.text());
  printError(access.text());
}

void failElementAccess(const int32_t sizes[4], int32_t i1, int32_t i2, int32_t i3, int32_t i4, bool textKind) {
  const int32_t indices[4] = {i1, i2, i3, i4};
  // Numeric kinds report the access three times: first with indices three and four zeroed, then
  // with index four zeroed, then with all four. Text arrays report once, with all four.
  if (!textKind) {
    const int32_t firstTwo[4] = {i1, i2, 0, 0};
    const int32_t firstThree[4] = {i1, i2, i3, 0};
    reportBounds(sizes, firstTwo);
    reportBounds(sizes, firstThree);
  }
  reportBounds(sizes, indices);
  failFatally(ERR_OUT_OF_BOUNDS);
}

}  // namespace detail

void sortTextArray(TextArray& a, bool (*less)(const StringValue&, const StringValue&)) {
  // Only the first sizes[0] elements are sorted. With no storage or fewer than two elements, the
  // array is left as it is.
  if (!a.elements || a.sizes[0] < 2) return;
  std::sort(a.elements, a.elements + a.sizes[0], less);
}

}  // namespace vantrel
