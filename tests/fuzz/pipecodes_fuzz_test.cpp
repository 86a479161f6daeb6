// The pipe-code writer over a seeded random corpus (the libFuzzer target runs the same check
// where clang is at hand): texts full of bars, digits and control bytes, written from any
// cursor position in any colour.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pipecodes_check.h"

namespace {

std::string Text(std::mt19937& rng) {
  // Bars and digits so that codes, broken codes and bars next to each other are common; control
  // bytes so that the cursor wraps, scrolls and backs up.
  static constexpr char kPieces[] = "||||0123456789ABCDEFaf\r\n\b\a x";
  std::string s(rng() % 6 ? rng() % 40 : 200 + rng() % 80, '\0');  // also past the 255 bytes kept
  for (auto& ch : s) {
    ch = rng() % 4 ? kPieces[rng() % (sizeof kPieces - 1)] : static_cast<char>(rng() % 256);
  }
  return s;
}

TEST(PipeCodesFuzz, SeededTextsMatchTheScreenModel) {
  std::mt19937 rng(1994);
  for (int round = 0; round < 200; ++round) {
    const std::string text = Text(rng);
    pipecodes_check::Input in;
    in.col = 1 + static_cast<int>(rng() % 80);
    in.row = rng() % 6 ? 1 + static_cast<int>(rng() % 25) : 25;
    in.attr = static_cast<std::uint8_t>(rng());
    in.line = rng() % 2;
    in.text = text;
    const std::string broken = pipecodes_check::Check(in);
    ASSERT_EQ(broken, "") << "round " << round << " at " << in.col << "," << in.row;
  }
}

}  // namespace
