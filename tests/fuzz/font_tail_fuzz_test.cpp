// The font-tail reader over seeded random program files (the libFuzzer target runs the same
// check where clang is at hand): lengths around the 1664-byte block and its 16-byte records,
// and far from it, with random contents.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "font_tail_check.h"

namespace {

TEST(FontTailFuzz, SeededProgramFilesLoadOrStop) {
  std::mt19937 rng(1664);
  for (int round = 0; round < 120; ++round) {
    std::size_t length;
    switch (round % 3) {
      case 0: length = font_tail_check::kBlock - 40 + rng() % 80; break;  // either side of the limit
      case 1: length = rng() % font_tail_check::kBlock; break;          // too short
      default: length = font_tail_check::kBlock + rng() % 6000; break;  // long, any remainder
    }
    std::vector<std::uint8_t> file(length);
    for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    const std::string broken = font_tail_check::Check(file);
    ASSERT_EQ(broken, "") << "round " << round << ", " << length << " bytes";
  }
}

}  // namespace
