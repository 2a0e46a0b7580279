// ArrayValue: capacities per kind, shapes, wrap of -1, redimension, append and assignment.
#include "core/array_value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vantrel;

namespace {

// While it lives, a fatal end of the program aborts the test instead of leaving the test
// process with code 0.
struct FatalEndFailsTheTest {
  FatalEndFailsTheTest() {
    setShutdownFunction([] {
      std::fprintf(stderr, "the program ended with code %d\n", errorState().errorCode);
      std::abort();
    });
  }
  ~FatalEndFailsTheTest() { setShutdownFunction(nullptr); }
};

}  // namespace

TEST(ArrayValue, TextCapacityGrowsInBlocksOfSixtyFour) {
  TextArray a;
  dimension(a, 0);
  EXPECT_EQ(a.dimensionCount, 0);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.elements, nullptr);
  EXPECT_EQ(dimensionSize(a, 0), 0);
  dimension(a, 64);
  EXPECT_EQ(a.capacity, 128);
  dimension(a, 63);
  EXPECT_EQ(a.capacity, 128);  // fits: storage kept
  TextArray b;
  dimension(b, 63);
  EXPECT_EQ(b.capacity, 64);
}

// Re-dimensioning within the capacity empties the text elements by assignment, so each keeps
// its own allocation for the next text put there.
TEST(ArrayValue, DimensionWithinTheCapacityEmptiesTextsInPlace) {
  TextArray a;
  dimension(a, 3);
  element(a, 1) = "a text of some forty bytes, give or take";
  const char* buffer = element(a, 1).buffer;
  const uint32_t capacity = element(a, 1).capacity;
  dimension(a, 2);
  EXPECT_EQ(element(a, 1).length, 0u);
  EXPECT_STREQ(element(a, 1).text(), "");
  EXPECT_EQ(element(a, 1).buffer, buffer);
  EXPECT_EQ(element(a, 1).capacity, capacity);
}

TEST(ArrayValue, NumericCapacities) {
  DoubleArray d;
  dimension(d, 8);
  EXPECT_EQ(d.capacity, 16);
  IntArray i;
  dimension(i, 7);
  EXPECT_EQ(i.capacity, 8);
  ByteArray b;
  dimension(b, 1);
  EXPECT_EQ(b.capacity, 64);
  Exact32Array f;
  dimension(f, 5);
  EXPECT_EQ(f.capacity, 5);
}

// Emptying an array with a first size of 0 still allocates the kind's block for the numeric
// kinds, and the next dimension that fits reuses it.
TEST(ArrayValue, DimensionThroughZeroKeepsTheKindsBlock) {
  DoubleArray d;
  dimension(d, 20);
  d.elements[3] = 2.5;
  dimension(d, 0);
  EXPECT_EQ(d.capacity, 8);
  EXPECT_NE(d.elements, nullptr);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.dimensionCount, 0);
  EXPECT_EQ(dimensionSize(d, 0), 0);
  const double* block = d.elements;
  dimension(d, 5);
  EXPECT_EQ(d.capacity, 8);
  EXPECT_EQ(d.elements, block);
  EXPECT_EQ(element(d, 3), 0.0);
  dimension(d, -4);
  EXPECT_EQ(d.capacity, 8);
  EXPECT_EQ(d.count, 0);

  IntArray i;
  dimension(i, 0);
  EXPECT_EQ(i.capacity, 8);
  ByteArray b;
  dimension(b, 0);
  EXPECT_EQ(b.capacity, 64);
  dimension(b, 63, 1);
  EXPECT_EQ(b.capacity, 64);
  Exact32Array f;
  dimension(f, 3);
  dimension(f, 0);
  EXPECT_EQ(f.capacity, 0);
  EXPECT_EQ(f.elements, nullptr);
  Exact64Array g;
  dimension(g, 0);
  EXPECT_EQ(g.elements, nullptr);
  TextArray t;
  dimension(t, 10);
  dimension(t, 0);
  EXPECT_EQ(t.capacity, 0);
  EXPECT_EQ(t.elements, nullptr);
}

TEST(ArrayValue, ShapeStridesAndFlatPositions) {
  IntArray a;
  dimension(a, 3, 2, 0, 0);
  EXPECT_EQ(a.dimensionCount, 2);
  EXPECT_EQ(a.count, 6);
  EXPECT_EQ(a.stride1, 3);
  element(a, 2, 1) = 42;
  EXPECT_EQ(a.elements[2 + 1 * 3], 42);
  dimension(a, 2, 0, 0, 5);
  EXPECT_EQ(a.dimensionCount, 4);
  EXPECT_EQ(a.count, 10);
  EXPECT_EQ(dimensionSize(a, 3), 5);
  EXPECT_EQ(dimensionSize(a, 4), 0);
  EXPECT_EQ(dimensionSize(a, -1), 0);
  element(a, 1, 0, 0, 4) = 7;
  EXPECT_EQ(element(a, -1, 0, 0, 4), 7);
}

TEST(ArrayValue, RedimensionKeepsWhatFits) {
  IntArray a;
  dimension(a, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) element(a, x, y) = 10 * y + x;
  redimension(a, 2, 3);
  EXPECT_EQ(element(a, 0, 0), 0);
  EXPECT_EQ(element(a, 1, 1), 11);
  EXPECT_EQ(element(a, 1, 2), 0);

  TextArray t;
  dimension(t, 3);
  element(t, 0) = "a";
  element(t, 2) = "c";
  redimension(t, 5);
  EXPECT_STREQ(element(t, 2).text(), "c");
  EXPECT_STREQ(element(t, 4).text(), "");
  redimension(t, 0);
  EXPECT_EQ(t.count, 0);
  EXPECT_NE(t.elements, nullptr);  // storage kept
}

// A negative further size leaves no index of its dimension to copy: nothing is kept, and the
// program goes on.
TEST(ArrayValue, RedimensionWithANegativeSizeKeepsNothing) {
  FatalEndFailsTheTest guard;
  struct Case {
    int32_t oldSizes[4], newSizes[4];
  };
  const Case cases[] = {
      {{3, 2, 0, 0}, {4, -1, 0, 0}},
      {{3, -1, 0, 0}, {4, 2, 0, 0}},
      {{2, 2, 2, 0}, {2, 2, -3, 0}},
      {{2, 1, 1, 2}, {3, 1, 1, -2}},
      {{2, 65536, 1, 0}, {3, 65536, -65536, 0}},
  };
  for (const Case& c : cases) {
    IntArray a;
    dimension(a, c.oldSizes[0], c.oldSizes[1], c.oldSizes[2], c.oldSizes[3]);
    for (int32_t i = 0; i < a.count; ++i) a.elements[i] = 100 + i;
    redimension(a, c.newSizes[0], c.newSizes[1], c.newSizes[2], c.newSizes[3]);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(dimensionSize(a, d), c.newSizes[d]);
    for (int32_t i = 0; i < a.count; ++i) EXPECT_EQ(a.elements[i], 0) << "element " << i;
  }
}

TEST(ArrayValue, AppendReallocatesOnlyWhenTheCapacityIsReached) {
  TextArray a;
  int reallocations = 0;
  const StringValue* storage = a.elements;
  for (int i = 0; i < 64; ++i) {
    append(a, numberToText(i));
    if (a.elements != storage) ++reallocations;
    storage = a.elements;
  }
  EXPECT_EQ(dimensionSize(a, 0), 64);
  EXPECT_EQ(reallocations, 2);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(element(a, i), numberToText(i));
}

// The appended value may be an element of the array itself, also when the append moves the
// storage.
TEST(ArrayValue, AppendingAnElementOfTheSameArray) {
  TextArray text;
  for (int i = 0; i < 63; ++i) append(text, numberToText(i + 10));
  const StringValue* storage = text.elements;
  append(text, element(text, 0));
  EXPECT_NE(text.elements, storage) << "this append grows the storage";
  EXPECT_STREQ(element(text, 63).text(), "10");
  EXPECT_STREQ(element(text, 0).text(), "10");

  IntArray numbers;
  for (int i = 0; i < 7; ++i) append(numbers, 1000 + i);
  const int32_t* block = numbers.elements;
  append(numbers, element(numbers, 0));
  EXPECT_NE(numbers.elements, block);
  EXPECT_EQ(element(numbers, 7), 1000);
}

TEST(ArrayValue, AssignAndFromValues) {
  DoubleArray source, target;
  const double values[] = {1.5, 2.5, 3.5};
  arrayFromValues(source, 3, values);
  assignArray(target, source);
  EXPECT_EQ(target.count, 3);
  EXPECT_EQ(element(target, 2), 3.5);
  TextArray a, b;
  append(a, StringValue("x"));
  append(a, StringValue("y"));
  assignArray(b, a);
  element(a, 0) = "changed";
  EXPECT_STREQ(element(b, 0).text(), "x");
}

TEST(ArrayValue, SortTextArrayWithAComparison) {
  TextArray a;
  for (const char* word : {"pear", "Apple", "fig", "banana"}) append(a, StringValue(word));
  sortTextArray(a, [](const StringValue& x, const StringValue& y) { return x < y; });
  EXPECT_STREQ(element(a, 0).text(), "Apple");
  EXPECT_STREQ(element(a, 3).text(), "pear");
}

TEST(ArrayValue, MovesLeaveAnEmptyArray) {
  IntArray a;
  dimension(a, 4);
  IntArray b(std::move(a));
  EXPECT_EQ(a.elements, nullptr);
  EXPECT_EQ(b.count, 4);
  static_assert(!std::is_copy_constructible_v<IntArray>);
}

class ArrayValueDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A negative first index wraps once: -6 of five elements is still outside, and the diagnostic
// shows the index after the wrap.
TEST_F(ArrayValueDeathTest, ANegativeIndexWrapsOnlyOnce) {
  const std::string once = "bounds: \\[   5\\]\naccess: \\[  -1\\]\n";
  const std::string end = "vantrel: ended by error 0009 out of bounds\nended with code 9\n$";
  EXPECT_EXIT(
      {
        setShutdownFunction([] { std::fprintf(stderr, "ended with code %d\n", errorState().errorCode); });
        TextArray a;
        dimension(a, 5);
        element(a, -6) = "x";
      },
      ::testing::ExitedWithCode(0), "^" + once + end);
  EXPECT_EXIT(
      {
        setShutdownFunction([] { std::fprintf(stderr, "ended with code %d\n", errorState().errorCode); });
        IntArray a;
        dimension(a, 5);
        element(a, -6) = 1;
      },
      ::testing::ExitedWithCode(0), "^" + once + once + once + end);
}

// A size whose block-rounded capacity leaves the int range is out of memory, without asking
// the allocator for it.
TEST_F(ArrayValueDeathTest, ACapacityBeyondTheIntRangeIsOutOfMemory) {
  EXPECT_EXIT(
      {
        setShutdownFunction([] { std::fprintf(stderr, "ended with code %d\n", errorState().errorCode); });
        ByteArray a;
        dimension(a, INT_MAX);
      },
      ::testing::ExitedWithCode(0), "^vantrel: ended by error 0007 out of memory\nended with code 7\n$");
}
