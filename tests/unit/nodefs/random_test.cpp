// The seeded generator: its sequence is stored data (file contents are
// regenerated from it), so the words themselves are checked.
#include <gtest/gtest.h>

#include <vector>

#include "nodefs/FsRandom.h"

namespace {

std::vector<std::uint32_t> firstWords(std::uint32_t seed, int n) {
  rnd_init(seed);
  std::vector<std::uint32_t> words;
  for (int i = 0; i < n; ++i) words.push_back(rnd_u());
  return words;
}

TEST(FsRandom, KnownSequences) {
  EXPECT_EQ((std::vector<std::uint32_t>{0x16afc4ce, 0x461fcd1a, 0x1c5020ed, 0xb4810e7f}), firstWords(0, 4));
  EXPECT_EQ((std::vector<std::uint32_t>{0xe51ca4cb, 0x26de7f43, 0x6b1f4f4d, 0x03221920}), firstWords(1, 4));
  EXPECT_EQ((std::vector<std::uint32_t>{0xd26e7802, 0x726bbe90, 0x962a69b5, 0xa4e8342a}), firstWords(32, 4));
}

TEST(FsRandom, RestartRepeatsAndRndIsSigned) {
  auto long1 = firstWords(63, 200);
  rnd_init(5);
  for (int i = 0; i < 77; ++i) rnd_u();
  EXPECT_EQ(long1, firstWords(63, 200));
  rnd_init(63);
  for (std::uint32_t w : long1) EXPECT_EQ(static_cast<std::int32_t>(w), rnd());
}

}  // namespace
