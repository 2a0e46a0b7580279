// Text commands: split, trim, mid, find, replace, format, URL, hex and character codes.
#include "core/string_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

// Each field is built from buffer and length, so zero bytes inside a field are kept. The number of
// fields comes from sizes[0].
std::vector<std::string> fields(const TextArray& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.sizes[0]; ++i) out.emplace_back(a.elements[i].buffer, a.elements[i].length);
  return out;
}

}  // namespace

TEST(SplitString, FieldsWithAndWithoutDroppingEmptyOnes) {
  struct Case { const char* text; const char* delimiters; int drop; std::vector<std::string> expected; };
  // Dropping off keeps empty fields at the start and between delimiters, but a final delimiter
  // adds no empty field: "a,b," gives two fields. An empty text gives no fields. Each byte of the
  // delimiter set splits on its own. An empty set leaves the whole text as one field.
  const Case cases[] = {
      {"  a  b ", " ", 1, {"a", "b"}},
      {"  a  b ", " ", 0, {"", "", "a", "", "b"}},
      {"a,,b", ",", 0, {"a", "", "b"}},
      {"a,,b", ",", 1, {"a", "b"}},
      {",a", ",", 0, {"", "a"}},
      {",a", ",", 1, {"a"}},
      {"a,b,", ",", 0, {"a", "b"}},
      {"a,b,", ",", 1, {"a", "b"}},
      {"", ",", 0, {}},
      {"", ",", 1, {}},
      {",,,", ",", 1, {}},
      {"a;b c", "; ", 1, {"a", "b", "c"}},
      {"no delimiters here", "", 1, {"no delimiters here"}},
      {"no delimiters", "", 0, {"no delimiters"}},
  };
  for (const Case& c : cases) {
    TextArray a;
    int n = splitString(StringValue(c.text), a, c.delimiters, c.drop);
    // The count that splitString returns must match the number of fields left in the array.
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.text;
    EXPECT_EQ(fields(a), c.expected) << '"' << c.text << "\" drop=" << c.drop;
  }
}

TEST(SplitString, ReusesTheArrayAndSurvivesSplittingItsOwnElement) {
  TextArray a;
  splitString(StringValue("one two three"), a, " ", 1);
  StringValue* storage = a.elements;
  splitString(StringValue("x y"), a, " ", 1);
  // A second split with fewer fields keeps the same element storage.
  EXPECT_EQ(a.elements, storage);
  EXPECT_EQ(fields(a), (std::vector<std::string>{"x", "y"}));
  // This split leaves "p" and "q r". The split after it takes element 1 as its source while
  // writing into the same array, and must still give "q" and "r".
  splitString(StringValue("p,q r"), a, ",", 0);
  splitString(a.elements[1], a, " ", 1);
  EXPECT_EQ(fields(a), (std::vector<std::string>{"q", "r"}));
}

TEST(TrimAndMid, Cases) {
  EXPECT_STREQ(trimLeft(StringValue(" \t x "), " \t\r\n\v\f").text(), "x ");
  EXPECT_STREQ(trimRight(StringValue(" x \t\r\n"), " \t\r\n").text(), " x");
  EXPECT_STREQ(trimLeft(StringValue("   "), " ").text(), "");
  EXPECT_STREQ(trimRight(StringValue("abc"), " ").text(), "abc");
  EXPECT_STREQ(trimLeft(StringValue(""), " ").text(), "");
  StringValue hello("hello");
  // The start is zero based. A count of -1 runs to the end. A start at or past the end, or below
  // zero, gives "". A count past the end is cut at the end, and a count of 2147483647 must not
  // overflow.
  EXPECT_STREQ(midText(hello, 1, 3).text(), "ell");
  EXPECT_STREQ(midText(hello, 3, -1).text(), "lo");
  EXPECT_STREQ(midText(hello, 5, 1).text(), "");
  EXPECT_STREQ(midText(hello, -1, 2).text(), "");
  EXPECT_STREQ(midText(hello, 2, 100).text(), "llo");
  EXPECT_STREQ(midText(hello, 0, 2147483647).text(), "hello");
  EXPECT_STREQ(midText(StringValue("    "), 0, 4 - 4).text(), "");
  EXPECT_STREQ(midText(StringValue(""), 0, -4).text(), "");
}

TEST(TrimText, AnyByteCanBeInTheSetAndAZeroByteStopsTheTrim) {
  // Set bytes above 127 match as plain bytes, so the leading E9 and FF bytes are removed and the
  // last E9 stays.
  EXPECT_STREQ(trimLeft(StringValue("\xe9\xff\xe9" "a\xe9"), "\xe9\xff").text(), "a\xe9");
  EXPECT_STREQ(trimRight(StringValue("\x80" "a\x80\x7f"), "\x7f\x80").text(), "\x80" "a");
  // Trimming stops at a zero byte even when bytes from the set lie beyond it: only the space
  // before the zero goes, and the view still holds the zero byte.
  const StringValue zeroInside = trimLeft(StringValue(std::string_view(" \0 x", 4)), " ");
  EXPECT_EQ(std::string(zeroInside.view()), std::string("\0 x", 3));
  const StringValue zeroAtEnd = trimRight(StringValue(std::string_view("x \0 ", 4)), " ");
  EXPECT_EQ(std::string(zeroAtEnd.view()), std::string("x \0", 3));
  // A null set removes nothing.
  EXPECT_STREQ(trimLeft(StringValue("  a"), nullptr).text(), "  a");
}

TEST(FindText, FirstAndLastOccurrences) {
  StringValue text("abcabc");
  // Results are zero based, and -1 means not found. Starting at 2 skips the match at 1 and finds
  // the one at 4. An empty needle finds nothing.
  EXPECT_EQ(findText(text, StringValue("bc"), 2), 4);
  EXPECT_EQ(findText(text, StringValue("bc"), 0), 1);
  EXPECT_EQ(findText(text, StringValue(""), 0), -1);
  EXPECT_EQ(findText(StringValue("abc"), StringValue("c"), 3), -1);
  EXPECT_EQ(findText(StringValue("abc"), StringValue("abc"), 0), 0);
  EXPECT_EQ(findText(StringValue("abc"), StringValue("abcd"), 0), -1);
  EXPECT_EQ(findText(text, StringValue("ca"), -7), 2);  // a negative start searches from 0
  // For the last match the start is the latest place a match may begin. -1 or a start past the end
  // means the whole text: start 3 finds 1, not 4, and overlapping "aa" in "aaaa" is last found at
  // 2.
  EXPECT_EQ(findLastText(text, StringValue("bc"), -1), 4);
  EXPECT_EQ(findLastText(text, StringValue("bc"), 3), 1);
  EXPECT_EQ(findLastText(text, StringValue("bc"), 0), -1);
  EXPECT_EQ(findLastText(text, StringValue("abcabcabc"), -1), -1);
  EXPECT_EQ(findLastText(text, StringValue("c"), 100), 5);
  EXPECT_EQ(findLastText(StringValue("aaaa"), StringValue("aa"), -1), 2);
}

TEST(FindText, HorspoolAgreesWithAPlainSearch) {
  std::string hay;
  // A fixed linear congruential sequence gives the same 3000-byte text of a, b and c on every run.
  unsigned seed = 7;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    hay.push_back("abc"[(seed >> 16) % 3]);
  }
  for (int len = 1; len < 9; ++len) {
    for (int start = 0; start < 40; ++start) {
      std::string needle = hay.substr(start * 37 % 2900, len);
      // Changing the last byte makes many needles absent, so std::string::find from the same start
      // checks both found and not-found results.
      needle[len - 1] = needle[len - 1] == 'a' ? 'b' : 'a';
      size_t expected = hay.find(needle, start);
      int got = findText(StringValue(hay.c_str()), StringValue(needle.c_str()), start);
      EXPECT_EQ(got, expected == std::string::npos ? -1 : static_cast<int>(expected)) << needle;
    }
  }
}

TEST(FindText, SearchAgreesWithAPlainSearchAtEveryLengthAndOffset) {
  // Any byte value, zero bytes included; needles from 1 to 40 bytes taken from the text (so
  // they occur) and with their last byte changed (so they mostly do not), over texts whose
  // length crosses the 16-byte steps of the scan.
  std::string bytes;
  unsigned seed = 11;
  for (int i = 0; i < 700; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The literal holds four bytes, a, b, zero and 0xFF. The modulo 4 picks among them, so zero
    // bytes reach the search.
    bytes.push_back("ab\0\xff"[(seed >> 16) % 4]);
  }
  for (std::size_t needleLength = 1; needleLength <= 40; ++needleLength) {
    for (std::size_t textLength : {needleLength, needleLength + 1, needleLength + 15, needleLength + 16,
                                   needleLength + 17, std::size_t{95}, std::size_t{640}}) {
      const std::string text = bytes.substr(0, textLength);
      // The last start makes the needle end exactly at the text's final byte.
      for (std::size_t from : {std::size_t{0}, textLength / 3, textLength - needleLength}) {
        std::string needle = bytes.substr(from, needleLength);
        for (int variant = 0; variant < 2; ++variant) {
          if (variant == 1) needle.back() = needle.back() == 'a' ? 'b' : 'a';
          const std::size_t expected = text.find(needle);
          EXPECT_EQ(searchBytes(text.data(), text.size(), needle.data(), needle.size()),
                    expected == std::string::npos ? -1L : static_cast<long>(expected))
              << textLength << " " << needleLength << " " << from << " " << variant;
        }
      }
    }
  }
  EXPECT_EQ(searchBytes("", 0, "ab", 2), 0);  // an empty text gives 0
  EXPECT_EQ(searchBytes("abc", 3, "", 0), -1);
}

TEST(ReplaceText, ResultHasTheCapacityOfAFreshText) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "to be or not to be; ";
  struct Case { const char* what; const char* with; };
  for (const Case& c : {Case{"to", "TO"}, Case{"to", "t"}, Case{"be", "become"}, Case{" ", "\t\t\t"}}) {
    std::string expected = text;
    // The expected text is built left to right, and each search resumes after the inserted text,
    // so a replacement is never searched again.
    for (std::size_t at = 0; (at = expected.find(c.what, at)) != std::string::npos; at += std::strlen(c.with))
      expected.replace(at, std::strlen(c.what), c.with);
    StringValue result = replaceText(StringValue(text), StringValue(c.what), StringValue(c.with));
    EXPECT_EQ(std::string(result.view()), expected) << c.what;
    // The capacity must equal that of a StringValue built fresh from the expected text, whether
    // the result shrank or grew.
    EXPECT_EQ(result.capacity, StringValue(expected).capacity) << c.what;
  }
}

TEST(ReplaceText, Cases) {
  struct Case { const char* text; const char* what; const char* with; const char* expected; };
  const Case cases[] = {
      {"aaaa", "aa", "aaa", "aaaaaa"}, {"a.b.c", ".", "", "abc"},   {"a.b.c", ".", "-", "a-b-c"},
      {"abcabc", "bc", "XY", "aXYaXY"}, {"abc", "", "x", "abc"},     {"", "a", "b", "" },
      {"xyz", "xyz", "", ""},           {"hello", "l", "LL", "heLLLLo"}, {"aaa", "a", "aa", "aaaaaa"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(replaceText(StringValue(c.text), StringValue(c.what), StringValue(c.with)).text(), c.expected)
        << c.text << " / " << c.what << " / " << c.with;
}

TEST(CaseAndCodes, LongTextsConvertLikeTheCLibraryByteByByte) {
  std::string bytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 255; b >= 0; --b) bytes.push_back(static_cast<char>(b));
  struct Case { void (*convert)(StringValue&); int (*expected)(int); };
  for (const Case& c : {Case{makeUpper, ::toupper}, Case{makeLower, ::tolower}}) {
    for (std::size_t length : {std::size_t{255}, bytes.size()}) {
      StringValue value(std::string_view(bytes.data(), length));
      c.convert(value);
      ASSERT_EQ(value.length, length);
      for (std::size_t i = 0; i < length; ++i)
        EXPECT_EQ(static_cast<unsigned char>(value.buffer[i]), c.expected(static_cast<unsigned char>(bytes[i]))) << i;
    }
  }
}

TEST(CaseAndCodes, Conversions) {
  EXPECT_STREQ(upperText(StringValue("aBc1")).text(), "ABC1");
  EXPECT_STREQ(lowerText(StringValue("aBc1")).text(), "abc1");
  StringValue v("MiXeD");
  makeLower(v);
  EXPECT_STREQ(v.text(), "mixed");
  EXPECT_EQ(charCode(StringValue("A")), 65);
  // Codes are read as unsigned bytes, so E9 gives 233. An empty value gives 0.
  EXPECT_EQ(charCode(StringValue("\xe9")), 233);
  EXPECT_EQ(charCode(StringValue()), 0);
  EXPECT_EQ(charCodeAt(StringValue("abc"), 2), 'c');
  // Positions are zero based, and any position outside the text gives 0.
  EXPECT_EQ(charCodeAt(StringValue("abc"), 3), 0);
  EXPECT_EQ(charCodeAt(StringValue("abc"), -1), 0);
  // The code is taken modulo 256: 256 gives one zero byte, and 577 gives "A".
  StringValue zero = charFromCode(256);
  EXPECT_EQ(zero.length, 1u);
  EXPECT_EQ(zero.buffer[0], 0);
  EXPECT_STREQ(charFromCode(65 + 512).text(), "A");
}

TEST(FormatNumber, FieldWidthAndDecimals) {
  // The first argument is the field width and the second the number of decimals. A positive width
  // pads on the left, a negative width pads on the right, and negative decimals act as 0, so 7.6
  // becomes "8".
  EXPECT_STREQ(formatNumber(4, 0, 5).text(), "   5");
  EXPECT_STREQ(formatNumber(0, 2, 3.14159).text(), "3.14");
  EXPECT_STREQ(formatNumber(-6, 1, 2.25).text(), "2.2   ");
  EXPECT_STREQ(formatNumber(1, -3, 7.6).text(), "8");
  // A field wider than the 127-byte work value is cut, never written past it.
  StringValue huge = formatNumber(1e9, 1e9, 1.0);
  EXPECT_EQ(huge.length, 127u);
  EXPECT_EQ(formatNumber(300, 0, 1).length, 127u);
}

TEST(UrlCoding, EncodeAndDecode) {
  // Bytes are read as Latin-1 and encoded as UTF-8 in lowercase hex, so E9 becomes %c3%a9. Letters
  // and digits stay as they are, while the space and "/" are encoded.
  EXPECT_STREQ(urlEncode(StringValue("a b/\xe9")).text(), "a%20b%2f%c3%a9");
  EXPECT_STREQ(urlEncode(StringValue("\x85")).text(), "%c2%85");
  EXPECT_STREQ(urlEncode(StringValue("Az09")).text(), "Az09");
  struct Case { const char* encoded; const char* decoded; };
  const Case cases[] = {
      {"a%20b", "a b"}, {"a+b", "a b"}, {"%41%4a%4A", "AJJ"}, {"%zzq", "zq"}, {"%4zq", "zq"},
      {"%", ""},        {"x%4", "x"},   {"%c3%a9", "\xe9"},   {"%e2%82%ac", " "},
  };
  for (const Case& c : cases) EXPECT_STREQ(urlDecode(StringValue(c.encoded)).text(), c.decoded) << c.encoded;
}

TEST(Utf8ToLatin1, SequencesAndBrokenBytes) {
  struct Case { std::string in; std::string out; };
  // Code points above 255 become a space. A cut-off sequence, a stray continuation byte and an
  // invalid byte are dropped. Follower bits are used without checking their form: E0 83 A9 gives 0
  // plus 3 shifted left 6 plus 0x29, which is 233, or E9.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9"},
      {"\xe2\x82\xac", " "},         // code point above 255
      {"\xc5\x81", " "},
      {"a\xc3", "a"},                // lead byte without its follower
      {"a\xe2\x82", "a"},
      {"\x80x\xff", "x"},            // stray continuation and invalid bytes
      {"\xe0\x83\xa9", "\xe9"},      // followers are not checked for their form
  };
  for (const Case& c : cases) {
    // The input is built with c_str, so it ends at its first zero byte. None of these cases
    // contains one.
    StringValue v(c.in.c_str());
    utf8ToLatin1(v);
    EXPECT_EQ(std::string(v.buffer, v.length), c.out);
  }
}

TEST(HexAndControlTail, Cases) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  // A third argument of 1 gives uppercase hex and 0 gives lowercase. A length of 0 gives an empty
  // text.
  EXPECT_STREQ(hexEncode(bytes, 3, 1).text(), "00AB7F");
  EXPECT_STREQ(hexEncode(bytes, 3, 0).text(), "00ab7f");
  EXPECT_STREQ(hexEncode(bytes, 0, 0).text(), "");
  // Both hex digits are read without regard to case, and the first is the high half, so 'f' and
  // 'F' give 255.
  EXPECT_EQ(hexPairValue('f', 'F'), 255);
  EXPECT_EQ(hexPairValue('0', '9'), 9);
  StringValue v("text\r\n\t ");
  // Only control bytes at the very end are stripped. A final space stops the strip, so the \r\n\t
  // before it stay, while a final \x01 takes the \r\n with it.
  stripControlTail(v);
  EXPECT_STREQ(v.text(), "text\r\n\t ");
  StringValue w("text\r\n\x01");
  stripControlTail(w);
  EXPECT_STREQ(w.text(), "text");
  EXPECT_EQ(w.length, 4u);
  const char* text = "  ab";
  // The set searches return pointers into the text, or nullptr when no byte matches.
  EXPECT_EQ(findFirstNotInSet(text, " "), text + 2);
  EXPECT_EQ(findFirstInSet(text, "b"), text + 3);
  EXPECT_EQ(findFirstInSet(text, "z"), nullptr);
}
