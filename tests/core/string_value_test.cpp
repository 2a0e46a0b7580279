// StringValue: shared empty buffer, capacities, number text, comparisons and buffer helpers.
#include "core/string_value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace vantrel;

// Both a default value and one built from "" are expected to point at the shared emptyBuffer with
// capacity 0. The steps after that assign, append nothing, copy and destroy such values, and the
// last checks show that none of them replaced that buffer or wrote into it.
TEST(StringValue, EmptyValuesShareOneBufferThatIsNeverWritten) {
  StringValue a, b("");
  EXPECT_EQ(a.buffer, emptyBuffer);
  EXPECT_EQ(b.buffer, emptyBuffer);
  EXPECT_EQ(a.capacity, 0u);
  a = b;                 // assigning empty to empty
  a.append("");          // appending the empty text
  a.appendBytes("x", 0);
  StringValue c(a);
  c.destroy();
  a = StringValue();
  EXPECT_EQ(a.buffer, emptyBuffer);
  EXPECT_EQ(emptyBuffer[0], 0);
}

// The expected capacities all fit one rule: the smallest multiple of 16 that holds the length plus
// two bytes. So 14 characters need 16 and get 16, 15 need 17 and get 32, 30 need 32 and get 32,
// and 31 need 33 and get 48.
TEST(StringValue, CapacityFollowsTheSixteenByteRule) {
  struct Case { const char* text; uint32_t capacity; };
  const Case cases[] = {{"a", 16}, {"abcdefghijklmn", 16}, {"abcdefghijklmno", 32},
                        {"abcdefghijklmnopqrstuvwxyz0123", 32}, {"abcdefghijklmnopqrstuvwxyz01234", 48}};
  for (const Case& c : cases) {
    StringValue s(c.text);
    EXPECT_EQ(s.capacity, c.capacity) << c.text;
    EXPECT_EQ(s.length, std::strlen(c.text));
    // Every non-empty value keeps a zero byte just past its length.
    EXPECT_EQ(s.buffer[s.length], 0);
  }
}

// By the same rule the capacity changes when the length reaches 1, 15, 31, 47 and 63, which is why
// 64 single-byte appends record exactly five capacities, ending at 80.
TEST(StringValue, AppendingOneByteGrowsTheCapacityEverySixteenBytes) {
  StringValue s;
  std::vector<uint32_t> capacities;
  for (int i = 0; i < 64; ++i) {
    uint32_t before = s.capacity;
    s.appendByte(static_cast<char>('a' + i % 26));
    if (s.capacity != before) capacities.push_back(s.capacity);
  }
  EXPECT_EQ(s.length, 64u);
  EXPECT_EQ(capacities, (std::vector<uint32_t>{16, 32, 48, 64, 80}));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(s.buffer[i], 'a' + i % 26);
  EXPECT_EQ(s.buffer[64], 0);
}

TEST(StringValue, AssigningEmptyKeepsTheAllocationAndDestroyFreesIt) {
  StringValue s("hello");
  s = StringValue();  // a result is swapped in: the old storage goes with the temporary
  EXPECT_EQ(s.buffer, emptyBuffer);
  StringValue t("hello");
  char* kept = t.buffer;
  // Unlike the temporary above, this named const empty is only copied from, and t is expected to
  // keep its own 16-byte block, shortened to length 0.
  const StringValue empty;
  t = empty;
  EXPECT_EQ(t.buffer, kept);
  EXPECT_EQ(t.length, 0u);
  EXPECT_EQ(t.capacity, 16u);
  EXPECT_EQ(t.buffer[0], 0);
  // destroy releases the block and points the value back at the shared empty buffer.
  t.destroy();
  EXPECT_EQ(t.buffer, emptyBuffer);
  EXPECT_EQ(t.capacity, 0u);
}

TEST(StringValue, AppendingPartOfItselfIsSafe) {
  StringValue s("abcdefghijklmn");  // capacity 16, the append must grow it
  // The source lies inside s's own block, and 14 plus 5 bytes need a 32-byte block, so the five
  // bytes must come out right even though the block they sit in is replaced.
  s.appendBytes(s.buffer + 2, 5);
  EXPECT_STREQ(s.text(), "abcdefghijklmncdefg");
}

TEST(StringValue, NumberToTextForms) {
  struct Case { double value; const char* text; };
  const Case cases[] = {{1.0, "1"}, {0.0, "0"}, {-2.5, "-2.5"}, {1.0 / 3.0, "0.3333333333"},
                        {2.5, "2.5"}, {1e20, "1e+20"}, {123456789012.0, "1.23456789e+11"},
                        {0.1, "0.1"}, {-1e-5, "-1e-05"}};
  // The expected texts match printf's %.10g form: at most ten significant digits, trailing zeros
  // dropped, and exponent form with a sign and at least two exponent digits once the exponent is
  // below -4 or reaches 10, as 123456789012 shows.
  for (const Case& c : cases) EXPECT_STREQ(numberToText(c.value).text(), c.text) << c.value;
  EXPECT_STREQ(numberToText(123).text(), "123");
  // INT_MIN is written as -2147483647 - 1 because 2147483648 on its own is not an int.
  EXPECT_STREQ(numberToText(-2147483647 - 1).text(), "-2147483648");
  // An int's text gets a 16-byte block, while a double's gets 64 bytes even when its text is as
  // short as 7.5.
  EXPECT_EQ(numberToText(7).capacity, 16u);
  EXPECT_EQ(numberToText(7.5).capacity, 64u);
  EXPECT_STREQ(numberToText(2.5f).text(), "2.5");
}

TEST(StringValue, JoiningMixesTextAndNumbers) {
  StringValue a("x");
  // joinText and the + operators accept text or a number on either side, with numbers written in
  // the same forms as above.
  EXPECT_STREQ((a + 1).text(), "x1");
  EXPECT_STREQ((2.5 + a).text(), "2.5x");
  EXPECT_STREQ(("pre" + a).text(), "prex");
  EXPECT_STREQ((a + "post").text(), "xpost");
  EXPECT_STREQ(joinText("a", "b").text(), "ab");
  EXPECT_STREQ(joinText(3, "b").text(), "3b");
  StringValue b("y");
  // += with a double appends its number text, while += with a char appends that single byte.
  b += 1.5;
  b += 'z';
  EXPECT_STREQ(b.text(), "y1.5z");
}

TEST(StringValue, ComparisonsOfTextWithTextAndNumbers) {
  // Comparing text with a number converts the text first: an int comparison reads it as atoi does,
  // so text without leading digits counts as 0, while a double comparison reads the fraction too.
  EXPECT_TRUE(StringValue("10") == 10);
  EXPECT_TRUE(StringValue("10") == 10.0);
  EXPECT_TRUE(StringValue("abc") == 0);
  EXPECT_TRUE(StringValue("2.5") > 2.0);
  EXPECT_TRUE(StringValue("2.5") == 2);  // atoi stops at the point
  // compareNumber gives -1, 0 or 1 and, as " 5" shows, skips leading spaces.
  EXPECT_EQ(compareNumber(StringValue("3"), 5), -1);
  EXPECT_EQ(compareNumber(StringValue("7"), 5.0), 1);
  EXPECT_EQ(compareNumber(StringValue(" 5"), 5), 0);
  // Text against text compares in C-string order, with the StringValue on either side.
  EXPECT_TRUE(StringValue("abc") < "abd");
  EXPECT_TRUE("b" > StringValue("a"));
  EXPECT_LT(compareText(StringValue("a"), "b"), 0);
}

TEST(StringValue, ValueEqualityComparesTheWholeLengthButCTextStopsAtZero) {
  StringValue a("ab"), b("ab");
  a.appendByte('\0');
  a.appendByte('x');
  b.appendByte('\0');
  b.appendByte('y');
  // == on two values compares all of their length bytes, so the bytes after the embedded zero make
  // a and b differ.
  EXPECT_FALSE(a == b);
  // Against a C string the comparison stops at the first zero byte, where a reads as "ab".
  EXPECT_TRUE(a == "ab");
  EXPECT_FALSE(a != b);  // the other relations compare as C text
  // A default value and one built from "" compare equal.
  EXPECT_TRUE(StringValue() == StringValue(""));
}

TEST(StringValue, BufferHelpers) {
  StringValue s("hello world");
  // truncateAt shortens the value to the given length and moves the terminator there.
  truncateAt(s, 5);
  EXPECT_STREQ(s.text(), "hello");
  EXPECT_EQ(s.length, 5u);
  // A count past the length, or a negative one, leaves the value unchanged.
  truncateAt(s, 9);
  truncateAt(s, -1);
  EXPECT_EQ(s.length, 5u);

  StringValue w;
  // writableBuffer makes room for 20 bytes plus a terminator, the caller writes into it directly,
  // and recountLength then takes the length from the first zero byte, 17 here.
  char* room = writableBuffer(w, 20);
  EXPECT_GE(w.capacity, 21u);
  std::strcpy(room, "from the platform");
  recountLength(w);
  EXPECT_EQ(w.length, 17u);

  // A buffer filled to its capacity without a terminator loses its last byte.
  StringValue full;
  writableBuffer(full, 10);
  std::memset(full.buffer, 'a', full.capacity);
  recountLength(full);
  // Finding no zero byte within the capacity, recountLength is expected to place one in the last
  // byte and count the length up to it.
  EXPECT_EQ(full.length, full.capacity - 1);
  EXPECT_EQ(full.buffer[full.length], 0);
}

TEST(StringValue, WideTextRoundTripStaysInsideTheSharedBuffer) {
  // fromWideText and toWideText convert between byte and wide text; 2000 bytes come back as 511
  // wide units, so the result and its terminator fit within 512 units.
  StringValue s = StringValue::fromWideText(L"wide text");
  EXPECT_STREQ(s.text(), "wide text");
  StringValue longText(std::string(2000, 'q').c_str());
  const wchar_t* wide = toWideText(longText);
  EXPECT_EQ(std::wcslen(wide), 511u);
}

TEST(StringValue, ConversionsToNumbers) {
  // toInt skips leading spaces; both conversions stop at the first character that cannot continue
  // the number, and text with no number at all gives 0.
  EXPECT_EQ(StringValue("  42abc").toInt(), 42);
  EXPECT_DOUBLE_EQ(StringValue("12.5e1x").toDouble(), 125.0);
  EXPECT_EQ(StringValue("x").toInt(), 0);
}

TEST(StringValue, TextBeyondTheIntRangeSaturatesAsAnInt) {
  struct Case { const char* text; int value; };
  const Case cases[] = {{"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {" 3000000000x", INT_MAX},
                        {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
                        {"-3000000000", INT_MIN}, {"-99999999999999999999", INT_MIN}};
  // Text beyond the int range clamps to INT_MAX or INT_MIN instead of wrapping, and ==,
  // compareNumber and > against ints all see the clamped value, so "2147483648" equals INT_MAX and
  // is above 0.
  for (const Case& c : cases) {
    const StringValue text(c.text);
    EXPECT_EQ(text.toInt(), c.value) << c.text;
    EXPECT_TRUE(text == c.value) << c.text;
    EXPECT_EQ(compareNumber(text, 0), c.value > 0 ? 1 : -1) << c.text;
    EXPECT_EQ(text > 0, c.value > 0) << c.text;
  }
}

TEST(StringValue, ThreeWayTextComparisonIsMinusOneZeroOrOne) {
  struct Case { const char* a; const char* b; int result; };
  const Case cases[] = {{"a", "c", -1}, {"c", "a", 1},     {"abc", "abc", 0}, {"", "xyz", -1},
                        {"xyz", "", 1}, {"\xe9", "a", 1}, {"a", "\xff", -1}, {"ab", "abc", -1}};
  // The result is exactly -1, 0 or 1, never a byte difference, and bytes compare as unsigned, so
  // "\xe9" and "\xff" sort after "a", while a prefix such as "ab" sorts before "abc".
  for (const Case& c : cases) {
    EXPECT_EQ(compareText(StringValue(c.a), c.b), c.result) << c.a << " " << c.b;
    EXPECT_EQ(compareText(c.a, c.b), c.result) << c.a << " " << c.b;
  }
}

TEST(StringValue, WideTextCarriesEverySingleByte) {
  std::string bytes;
  std::wstring wide;
  // Bytes 1 to 255 are covered, but not 0, which ends C text; each byte is expected to become the
  // wide unit of the same value and to come back unchanged.
  for (int b = 1; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
    wide.push_back(static_cast<wchar_t>(b));
  }
  EXPECT_EQ(std::wstring(toWideText(StringValue(bytes))), wide);
  const StringValue back = StringValue::fromWideText(wide.c_str());
  EXPECT_EQ(std::string(back.view()), bytes);
  // A wide unit beyond one byte ends the conversion; the bytes before it are kept.
  EXPECT_STREQ(StringValue::fromWideText(L"ab\u20acc").text(), "ab");
  EXPECT_STREQ(StringValue::fromWideText(L"\u0100").text(), "");
}

TEST(StringValue, StringViewsInAndOutKeepEveryByte) {
  using namespace std::string_literals;
  std::string own = "level\0two"s;
  // A string_view is copied by its length, not up to a zero byte, so all 9 bytes arrive, the
  // embedded zero included.
  StringValue value = std::string_view(own);
  EXPECT_EQ(value.length, 9u);
  EXPECT_EQ(value.capacity, 16u);  // the same growth rule as any other copy
  EXPECT_EQ(value.view(), own);
  EXPECT_EQ(value.view().data(), value.text());  // no copy on the way out
  // An empty value gives an empty view, and an empty view gives a value on the shared empty
  // buffer.
  EXPECT_EQ(static_cast<std::string_view>(StringValue()), std::string_view());
  EXPECT_EQ(StringValue(std::string_view()).text(), emptyBuffer);
}
