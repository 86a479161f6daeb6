// The terminal key decoder over a seeded random corpus (the libFuzzer target runs the same
// checks where clang is at hand): byte soup rich in Escape and sequence bytes, and streams of
// known keys cut into pieces with pauses between them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "key_decoder_check.h"

namespace {

// Mostly the bytes sequences are made of, so that soup often looks like a sequence.
std::string Soup(std::mt19937& rng) {
  static constexpr char kSequenceBytes[] = "\x1b\x1b\x1b[[O;0123456789~ACDHPZ";
  std::string s(rng() % 40, '\0');
  for (auto& ch : s) {
    const unsigned r = rng() % 10;
    ch = r < 6 ? kSequenceBytes[rng() % (sizeof kSequenceBytes - 1)] : static_cast<char>(rng() % 256);
  }
  return s;
}

TEST(KeyDecoderFuzz, ArbitraryBytesKeepTheProperties) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4000; ++round) {
    const std::string bytes = Soup(rng);
    const std::string broken = key_decoder_check::CheckArbitrary(bytes, rng());
    ASSERT_EQ(broken, "") << "round " << round << ": " << key_decoder_check::Shown(bytes);
  }
}

TEST(KeyDecoderFuzz, StreamsOfKnownKeysDecodeToThoseKeys) {
  std::mt19937 rng(20261212);
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::uint8_t> tokens(rng() % 48);
    for (auto& b : tokens) b = static_cast<std::uint8_t>(rng());
    const std::string broken = key_decoder_check::CheckEncoded(tokens.data(), tokens.size(), rng());
    ASSERT_EQ(broken, "") << "round " << round;
  }
}

// Inputs that once broke a property, through the same entry as the libFuzzer target. A lead
// byte of a four-byte character followed by fewer than three bytes made the decoder wait for
// the rest of the character although the next byte already showed it cut short; at the pause
// it then dropped everything after the lead byte with it.
struct Regression {
  const char* name;
  std::vector<std::uint8_t> input;
};
void PrintTo(const Regression& r, std::ostream* os) { *os << r.name; }

class KeyDecoderRegression : public ::testing::TestWithParam<Regression> {};

TEST_P(KeyDecoderRegression, KeepsTheProperties) {
  EXPECT_EQ(key_decoder_check::Check(GetParam().input.data(), GetParam().input.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeyDecoderRegression,
                         ::testing::Values(
                             // Stream: the first byte of a four-byte character, a blank, the end
                             // (a pause): the blank must come out.
                             Regression{"CutCharacterThenBlankThenPause", {0x01, 0xF1, 0x00, 0x40, 0x00}},
                             // Bytes: a lone lead byte; a letter after it must not wait.
                             Regression{"LeadByteThenLetter", {0x00, 0xF7}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
