// The process-wide random generator: known draws after seeding and repeatable sequences, and
// the program's random commands on it.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "transforms/random.h"

using namespace vantrel;

namespace {

// Reseeds the shared generator before drawing, so every result depends only on seed and count and
// not on earlier tests.
std::vector<uint32_t> draws(uint32_t seed, int count) {
  seedGenerator(seed);
  std::vector<uint32_t> result;
  for (int i = 0; i < count; ++i) result.push_back(nextRandomWord());
  return result;
}

}  // namespace

// These fixed values pin the generator's algorithm and its seeding; a change to either changes
// them.
TEST(RandomGenerator, KnownDrawsAfterSeeding) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {0, {1391571674u, 735912094u, 1754028017u}},
      {1, {893009712u, 3125612132u, 3829484878u}},
      {305419896u, {3649330676u}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draws(c.seed, static_cast<int>(c.expected.size())), c.expected) << "seed " << c.seed;
  }
}

TEST(RandomGenerator, ReseedingRepeatsTheSequenceWhateverWasDrawnBefore) {
  const std::vector<uint32_t> first = draws(0xdeadbeefu, 50);
  // 1000 draws from another seed in between show that reseeding leaves no earlier state behind.
  draws(7, 1000);
  EXPECT_EQ(draws(0xdeadbeefu, 50), first);
  EXPECT_NE(draws(0xdeadbef0u, 50), first) << "a neighbouring seed gives another sequence";
}

// randomInt(n) returns the next draw modulo n + 1; for INT_MAX that is modulo 2^31, so the result
// always fits in an int.
TEST(RandomCommands, RandomIntDrawsModuloNPlusOne) {
  seedGenerator(0);
  const uint32_t firstDraws[] = {nextRandomWord(), nextRandomWord(), nextRandomWord()};

  // The results are compared with draws after seedGenerator(0), so seedRandom(0) must seed the
  // generator the same way.
  seedRandom(0);
  EXPECT_EQ(randomInt(6), static_cast<int>(firstDraws[0] % 7));
  EXPECT_EQ(randomInt(INT_MAX), static_cast<int>(firstDraws[1] % 2147483648u));
  EXPECT_EQ(randomInt(1), static_cast<int>(firstDraws[2] % 2));

  seedRandom(0);
  EXPECT_EQ(randomInt(0), 0);
  EXPECT_EQ(randomInt(-5), 0);
  EXPECT_EQ(randomInt(INT_MIN), 0);
  // The first word after reseeding is still the first draw, which shows that the three calls with
  // n <= 0 drew nothing.
  EXPECT_EQ(nextRandomWord(), firstDraws[0]) << "n <= 0 must not draw from the generator";

  seedRandom(1);
  bool seen[2] = {false, false};
  for (int i = 0; i < 64; ++i) {
    const int value = randomInt(1);
    ASSERT_TRUE(value == 0 || value == 1) << value;
    seen[value] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(RandomCommands, SeedRandomPassesTheBitPatternUnchanged) {
  seedGenerator(0xffffffffu);
  const uint32_t expected = nextRandomWord();
  // -1 has the bit pattern 0xffffffff, so it must give the same sequence as
  // seedGenerator(0xffffffffu).
  seedRandom(-1);
  EXPECT_EQ(nextRandomWord(), expected);
}
