// StringValue storage, growth, conversion and comparison.
#include "core/string_value.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

namespace vantrel {

// The shared terminator for every empty value: it is never written past, never resized and never
// freed, and isShared recognises it by address.
char emptyBuffer[1] = {0};

namespace {

inline bool isShared(const char* buffer) { return buffer == emptyBuffer; }

// The shared buffer is skipped because its single byte must stay zero.
inline void terminate(StringValue& s) {
  if (!isShared(s.buffer)) s.buffer[s.length] = 0;
}

// Text blocks carry their allocated size in a header in front of the text. The capacity a value
// reports always follows the 16-byte rule; a block that grew through appending may be larger,
// so that long runs of appends do not reallocate every 16 bytes. The header is 8 bytes: the text
// stays aligned for any scalar, and a short text (capacity 16 or 32) fits the allocator's 32- or
// 48-byte chunk, where a 16-byte header would take the next chunk size up.
constexpr std::size_t HEADER = 8;

// Any allocation failure aborts the process, so callers never see null. The size recorded is the
// text part only, without the header.
char* allocateText(uint32_t bytes) {
  char* block = static_cast<char*>(std::malloc(HEADER + bytes));
  if (!block) std::abort();
  std::memcpy(block, &bytes, sizeof bytes);
  return block + HEADER;
}

// Only valid for a buffer from allocateText or growText, never for the shared empty buffer.
uint32_t allocatedSize(const char* buffer) {
  uint32_t bytes;
  std::memcpy(&bytes, buffer - HEADER, sizeof bytes);
  return bytes;
}

// realloc keeps the bytes, so the text survives a move of the block; the header is rewritten with
// the new size.
char* growText(char* buffer, uint32_t bytes) {
  char* block = static_cast<char*>(std::realloc(buffer - HEADER, HEADER + bytes));
  if (!block) std::abort();
  std::memcpy(block, &bytes, sizeof bytes);
  return block + HEADER;
}

void freeText(char* buffer) {
  if (!isShared(buffer)) std::free(buffer - HEADER);
}

// Rounds n + 1 down to a multiple of 16 and adds 16, so there are always at least n + 2 bytes: n =
// 14 gives 16, n = 15 gives 32, n = 62 gives 64.
uint32_t capacityFor(std::size_t n) { return ((static_cast<uint32_t>(n) + 1) & ~15u) + 16; }

// a + b in one allocation, with the capacity that copying a and then appending b gives.
StringValue joinBytes(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
  StringValue result;
  if (aLength + bLength == 0) return result;
  // Example: lengths 10 and 3 keep capacityFor(10) = 16, since 16 >= 14; lengths 10 and 10 need 21
  // bytes, so the capacity becomes capacityFor(20) = 32.
  uint32_t capacity = aLength ? capacityFor(aLength) : 0;
  if (bLength && capacity < aLength + bLength + 1) capacity = capacityFor(aLength + bLength);
  result.buffer = allocateText(capacity);
  result.capacity = capacity;
  if (aLength) std::memcpy(result.buffer, a, aLength);
  if (bLength) std::memcpy(result.buffer + aLength, b, bLength);
  result.length = static_cast<uint32_t>(aLength + bLength);
  result.buffer[result.length] = 0;
  return result;
}

std::size_t textLength(const char* text) { return text ? std::strlen(text) : 0; }

}  // namespace

// Does nothing when the capacity already holds n plus the terminator. Without keepContents, the
// old text is not kept and the length is left for the caller to set.
void StringValue::reserve(uint32_t n, bool keepContents) {
  if (n == 0 || capacity >= n + 1) return;
  uint32_t newCapacity = ((n + 1) & ~15u) + 16;
  bool keep = keepContents && length != 0 && !isShared(buffer);
  // A block enlarged by earlier appends may already be big enough. Example: allocated 64, capacity
  // 48, reserve(60) needs 64, so the capacity is raised with no reallocation.
  if (!isShared(buffer) && allocatedSize(buffer) >= newCapacity) {
    if (!keep) std::memset(buffer, 0, 4);
    capacity = newCapacity;
    return;
  }
  // Appending doubles the block when that beats the rounded size. Example: allocated 32,
  // reserve(40, true) needs 48, so 64 bytes are allocated but the capacity reported is 48.
  if (keep) {
    uint32_t current = allocatedSize(buffer);
    uint64_t grown = static_cast<uint64_t>(current) * 2;
    uint32_t bytes = grown > newCapacity && grown < 0xFFFFFFF0u ? static_cast<uint32_t>(grown) : newCapacity;
    buffer = growText(buffer, bytes);
    buffer[length] = 0;
  } else {
    char* fresh = allocateText(newCapacity);
    std::memset(fresh, 0, 4);
    freeText(buffer);
    buffer = fresh;
  }
  capacity = newCapacity;
}

// Like reserve, but a size beyond the limit or a failed malloc returns false and leaves the value
// untouched instead of aborting. On success the contents are dropped and the length is 0.
bool StringValue::tryReserve(uint32_t n) {
  if (n == 0 || capacity >= n + 1) return true;
  if (n > 0xFFFFFFF0u - HEADER) return false;
  if (!isShared(buffer) && allocatedSize(buffer) >= capacityFor(n)) {
    reserve(n, false);
    length = 0;
    return true;
  }
  char* block = static_cast<char*>(std::malloc(HEADER + capacityFor(n)));
  if (!block) return false;
  const uint32_t bytes = capacityFor(n);
  std::memcpy(block, &bytes, sizeof bytes);
  std::memset(block + HEADER, 0, 4);
  freeText(buffer);
  buffer = block + HEADER;
  capacity = bytes;
  length = 0;
  return true;
}

// The value stays usable afterwards, as an empty value on the shared buffer.
void StringValue::destroy() noexcept {
  freeText(buffer);
  buffer = emptyBuffer;
  capacity = 0;
  length = 0;
}

void StringValue::swap(StringValue& other) noexcept {
  std::swap(buffer, other.buffer);
  std::swap(capacity, other.capacity);
  std::swap(length, other.length);
}

StringValue::StringValue(const char* text) : StringValue(text, text ? std::strlen(text) : 0) {}

// A null or empty source leaves the value in its default state, with no allocation.
StringValue::StringValue(const char* bytes, std::size_t count) {
  if (!bytes || count == 0) return;
  reserve(static_cast<uint32_t>(count), false);
  std::memcpy(buffer, bytes, count);
  length = static_cast<uint32_t>(count);
  buffer[length] = 0;
}

StringValue::StringValue(const StringValue& other) : StringValue(other.buffer, other.length) {}

// Swapping leaves the source holding this value's default empty state.
StringValue::StringValue(StringValue&& other) noexcept { swap(other); }

StringValue::StringValue(int value) : StringValue(numberToText(value)) {}
StringValue::StringValue(float value) : StringValue(numberToText(value)) {}
StringValue::StringValue(double value) : StringValue(numberToText(value)) {}

// Copies code units up to the first one above 255 and stops there. Example: L"ab", then U+0100,
// then "c" gives "ab".
StringValue StringValue::fromWideText(const wchar_t* text) {
  StringValue result;
  if (!text) return result;
  std::size_t wideLength = std::wcslen(text);
  result.reserve(static_cast<uint32_t>(wideLength + 1), false);
  std::size_t converted = 0;
  while (converted < wideLength && static_cast<std::make_unsigned_t<wchar_t>>(text[converted]) <= 255) {
    result.buffer[converted] = static_cast<char>(text[converted]);
    ++converted;
  }
  result.buffer[converted] = 0;
  recountLength(result);
  return result;
}

StringValue& StringValue::operator=(const StringValue& other) {
  // Self-assignment, and two values on the shared empty buffer, both land here.
  if (buffer == other.buffer) return *this;
  // An empty source keeps this value's allocation and only clears its first byte.
  if (other.length == 0) {
    if (!isShared(buffer)) buffer[0] = 0;
    length = 0;
    return *this;
  }
  reserve(other.length, false);
  // Copies length + 1 bytes, so the terminator comes along.
  std::memcpy(buffer, other.buffer, other.length + 1);
  length = other.length;
  return *this;
}

StringValue& StringValue::operator=(StringValue&& other) noexcept {
  if (this != &other) {
    // old takes this value's previous buffer and frees it at scope end, after this value has taken
    // other's buffer and other has taken the empty default.
    StringValue old;
    old.swap(*this);
    swap(other);
  }
  return *this;
}

StringValue& StringValue::operator=(const char* text) {
  // The copy is made before the swap, so text that points into this value's own buffer is read
  // before that buffer is released.
  StringValue fresh(text);
  swap(fresh);
  return *this;
}

StringValue& StringValue::appendBytes(const char* bytes, std::size_t count) {
  if (!bytes || count == 0) return *this;
  // The source may live inside this buffer; reserve can move it.
  if (bytes >= buffer && bytes < buffer + length) {
    // The copy has its own buffer, so the recursive call takes the normal path below.
    StringValue copy(bytes, count);
    return appendBytes(copy.buffer, count);
  }
  reserve(length + static_cast<uint32_t>(count), true);
  std::memcpy(buffer + length, bytes, count);
  length += static_cast<uint32_t>(count);
  terminate(*this);
  return *this;
}

StringValue& StringValue::append(const char* text) {
  return text ? appendBytes(text, std::strlen(text)) : *this;
}
StringValue& StringValue::append(const StringValue& other) {
  return appendBytes(other.buffer, other.length);
}
StringValue& StringValue::appendByte(char byte) { return appendBytes(&byte, 1); }
StringValue& StringValue::append(int value) { return append(numberToText(value)); }
StringValue& StringValue::append(float value) { return append(numberToText(value)); }
StringValue& StringValue::append(double value) { return append(numberToText(value)); }

// Text that is not a number gives 0 here and in toInt.
double StringValue::toDouble() const { return std::atof(buffer); }
int StringValue::toInt() const { return textToInt(buffer); }

// Saturates instead of wrapping: "3000000000" gives INT_MAX.
int textToInt(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

StringValue numberToText(int value) {
  // Room for 15 text bytes and the terminator: a 16-byte buffer.
  StringValue result;
  // reserve(14) gives capacity 16, and snprintf is bounded by that capacity.
  result.reserve(14, false);
  std::snprintf(result.buffer, result.capacity, "%d", value);
  recountLength(result);
  return result;
}

StringValue numberToText(double value) {
  // Room for 63 text bytes and the terminator: a 64-byte buffer.
  StringValue result;
  result.reserve(62, false);
  // Ten significant digits: 1.0 / 3 gives "0.3333333333" and 1e20 gives "1e+20". A result ending
  // in '.' loses it, and ".0" becomes "0".
  std::snprintf(result.buffer, result.capacity, "%.10g", value);
  std::size_t n = std::strlen(result.buffer);
  if (std::strcmp(result.buffer, ".0") == 0) {
    std::strcpy(result.buffer, "0");
  } else if (n > 0 && result.buffer[n - 1] == '.') {
    result.buffer[n - 1] = 0;
  }
  recountLength(result);
  return result;
}

// Existing text is kept and length is unchanged; after writing, recountLength sets the new length.
char* writableBuffer(StringValue& s, uint32_t n) {
  s.reserve(n, true);
  return s.buffer;
}

// The length becomes the offset of the first zero byte within the capacity. With no zero, the last
// byte is forced to zero, so the length is capacity - 1. The shared empty buffer has capacity 0
// and gives 0.
void recountLength(StringValue& s) {
  if (s.capacity == 0) {
    s.length = 0;
    return;
  }
  const void* zero = std::memchr(s.buffer, 0, s.capacity);
  uint32_t count = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - s.buffer) : s.capacity;
  if (count == s.capacity) {
    s.buffer[count - 1] = 0;
    --count;
  }
  s.length = count;
}

// Only shortens: a negative n, or one at or past the length, changes nothing.
void truncateAt(StringValue& s, int n) {
  if (n >= 0 && static_cast<uint32_t>(n) < s.length) {
    s.buffer[n] = 0;
    s.length = static_cast<uint32_t>(n);
  }
}

// Stops at an embedded zero byte, so it can be smaller than length.
std::size_t cLength(const StringValue& s) { return std::strlen(s.buffer); }

// Each byte becomes the code point of the same value. The result lives in one static buffer of at
// most 511 characters plus the terminator, and the next call overwrites it.
const wchar_t* toWideText(const StringValue& s) {
  static wchar_t wide[512];
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s.buffer);
  std::size_t converted = 0;
  while (converted < 511 && bytes[converted] != 0) {
    wide[converted] = static_cast<wchar_t>(bytes[converted]);
    ++converted;
  }
  wide[converted] = 0;
  return wide;
}

// Each concatenation makes one allocation through joinBytes; a null char* acts as empty text.
StringValue operator+(const StringValue& a, const StringValue& b) {
  return joinBytes(a.buffer, a.length, b.buffer, b.length);
}
StringValue operator+(const StringValue& a, const char* b) { return joinBytes(a.buffer, a.length, b, textLength(b)); }
StringValue operator+(const char* a, const StringValue& b) { return joinBytes(a, textLength(a), b.buffer, b.length); }
StringValue joinText(const char* a, const char* b) { return joinBytes(a, textLength(a), b, textLength(b)); }
StringValue operator+(const StringValue& a, int b) { return a + numberToText(b); }
StringValue operator+(const StringValue& a, float b) { return a + numberToText(b); }
StringValue operator+(const StringValue& a, double b) { return a + numberToText(b); }
StringValue operator+(int a, const StringValue& b) { return numberToText(a) + b; }
StringValue operator+(float a, const StringValue& b) { return numberToText(a) + b; }
StringValue operator+(double a, const StringValue& b) { return numberToText(a) + b; }
StringValue joinText(const char* a, int b) { return a + numberToText(b); }
StringValue joinText(const char* a, double b) { return a + numberToText(b); }
StringValue joinText(int a, const char* b) { return numberToText(a) + b; }
StringValue joinText(double a, const char* b) { return numberToText(a) + b; }

// Equality compares the length and every byte, embedded zeros included; the ordering operators
// below compare only up to the first zero byte.
bool operator==(const StringValue& a, const StringValue& b) {
  return a.length == b.length && std::memcmp(a.buffer, b.buffer, a.length) == 0;
}
bool operator!=(const StringValue& a, const StringValue& b) { return std::strcmp(a.buffer, b.buffer) != 0; }
bool operator<(const StringValue& a, const StringValue& b) { return std::strcmp(a.buffer, b.buffer) < 0; }
bool operator>(const StringValue& a, const StringValue& b) { return std::strcmp(a.buffer, b.buffer) > 0; }
bool operator<=(const StringValue& a, const StringValue& b) { return std::strcmp(a.buffer, b.buffer) <= 0; }
bool operator>=(const StringValue& a, const StringValue& b) { return std::strcmp(a.buffer, b.buffer) >= 0; }

int compareText(const StringValue& a, const char* b) { return compareText(a.buffer, b); }
// Null acts as empty text, and the result is normalised to -1, 0 or 1.
int compareText(const char* a, const char* b) {
  const int order = std::strcmp(a ? a : "", b ? b : "");
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Each comparison with a char* goes through compareText, so a null pointer compares equal to empty
// text.
#define VANTREL_DEFINE_RELATIONS(Left, Right, leftText, rightText)                             \
  bool operator==(Left a, Right b) { return compareText(leftText, rightText) == 0; }        \
  bool operator!=(Left a, Right b) { return compareText(leftText, rightText) != 0; }        \
  bool operator<(Left a, Right b) { return compareText(leftText, rightText) < 0; }          \
  bool operator>(Left a, Right b) { return compareText(leftText, rightText) > 0; }          \
  bool operator<=(Left a, Right b) { return compareText(leftText, rightText) <= 0; }        \
  bool operator>=(Left a, Right b) { return compareText(leftText, rightText) >= 0; }
// Text compares with numbers by converting the text, so text that is not a number equals 0.
VANTREL_DEFINE_RELATIONS(const StringValue&, const char*, a.buffer, b)
VANTREL_DEFINE_RELATIONS(const char*, const StringValue&, a, b.buffer)
#undef VANTREL_DEFINE_RELATIONS

#define VANTREL_DEFINE_NUMERIC(Number, convert, widened)                                        \
  bool operator==(const StringValue& a, Number b) { return convert(a.buffer) == widened(b); } \
  bool operator!=(const StringValue& a, Number b) { return convert(a.buffer) != widened(b); } \
  bool operator<(const StringValue& a, Number b) { return convert(a.buffer) < widened(b); }   \
  bool operator>(const StringValue& a, Number b) { return convert(a.buffer) > widened(b); }   \
  bool operator<=(const StringValue& a, Number b) { return convert(a.buffer) <= widened(b); } \
  bool operator>=(const StringValue& a, Number b) { return convert(a.buffer) >= widened(b); }
#define VANTREL_AS_DOUBLE(x) static_cast<double>(x)
#define VANTREL_AS_INT(x) (x)
VANTREL_DEFINE_NUMERIC(double, std::atof, VANTREL_AS_DOUBLE)
VANTREL_DEFINE_NUMERIC(float, std::atof, VANTREL_AS_DOUBLE)
VANTREL_DEFINE_NUMERIC(int, textToInt, VANTREL_AS_INT)
#undef VANTREL_DEFINE_NUMERIC
#undef VANTREL_AS_DOUBLE
#undef VANTREL_AS_INT

int compareNumber(const StringValue& a, double b) {
  // Text that is not a number parses as 0, so "abc" compares equal to 0.
  double x = std::atof(a.buffer);
  return x < b ? -1 : x > b ? 1 : 0;
}
int compareNumber(const StringValue& a, int b) {
  // Saturates through textToInt: "99999999999" compares as INT_MAX.
  int x = textToInt(a.buffer);
  return x < b ? -1 : x > b ? 1 : 0;
}

}  // namespace vantrel
