// The line editor under a seeded pseudo-random corpus of key streams (the libFuzzer target
// runs the same check where clang is at hand).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "lineedit_check.h"

TEST(LineEditFuzz, SeededKeyStreamsKeepTheInvariants) {
  std::mt19937 rng(1993);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> input(1 + rng() % 80);
    for (auto& b : input) {
      // Mostly editing keys and letters, some high bytes, few Enter/Escape so edits run long.
      const unsigned r = rng() % 100;
      b = r < 40 ? static_cast<std::uint8_t>(2 + rng() % 14) : r < 85 ? static_cast<std::uint8_t>('a' + rng() % 26)
                                                                       : static_cast<std::uint8_t>(rng() % 256);
    }
    const std::string fault = lineedit_check::Check(input.data(), input.size());
    ASSERT_TRUE(fault.empty()) << "round " << round << ": " << fault;
  }
}
