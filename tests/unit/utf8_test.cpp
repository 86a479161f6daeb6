// DecodeUtf8: strict UTF-8, each bad sequence (the longest start of a character before the
// bytes go wrong, or one byte that starts none) read as one U+FFFD, a character cut off at the
// end of the bytes told apart so that a stream can wait for the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

struct Step {
  char32_t ch;
  std::size_t length;
  bool valid;
  bool cut = false;
};

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<Step> steps;  // DecodeUtf8 along the bytes, each step after the one before
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

constexpr char32_t kBad = 0xFFFD;

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, Decodes) {
  std::string_view rest = GetParam().bytes;
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& want = GetParam().steps[i];
    const platform::Utf8Char got = platform::DecodeUtf8(rest);
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(static_cast<unsigned>(got.ch), static_cast<unsigned>(want.ch));
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.valid, want.valid);
    EXPECT_EQ(got.cut, want.cut);
    ASSERT_GT(got.length, 0u);
    rest.remove_prefix(got.length);
  }
  EXPECT_TRUE(rest.empty()) << "bytes left after the steps";
  EXPECT_EQ(platform::DecodeUtf8(rest).length, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    ::testing::Values(
        Utf8Case{"Ascii", "A\x7F", {{'A', 1, true}, {0x7F, 1, true}}},
        Utf8Case{"Nul", std::string(1, '\0'), {{0, 1, true}}},
        Utf8Case{"TwoBytes", "\xC3\xA9", {{0xE9, 2, true}}},
        Utf8Case{"ThreeBytes", "\xE2\x96\x91", {{0x2591, 3, true}}},
        Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", {{0x1F600, 4, true}}},
        Utf8Case{"LargestTwo", "\xDF\xBF", {{0x7FF, 2, true}}},
        Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", {{0xD7FF, 3, true}}},
        Utf8Case{"FirstAfterSurrogates", "\xEE\x80\x80", {{0xE000, 3, true}}},
        Utf8Case{"LargestCodePoint", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4, true}}},
        // A byte that starts no character: one replacement each
        Utf8Case{"StrayContinuation", "\x80\xBF", {{kBad, 1, false}, {kBad, 1, false}}},
        Utf8Case{"C0AndC1", "\xC0\xAF\xC1\xBF", {{kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}}},
        Utf8Case{"F5ToFF", "\xF5\xFF", {{kBad, 1, false}, {kBad, 1, false}}},
        // A start gone wrong: the start is one replacement, the byte that broke it is read anew
        Utf8Case{"LeadThenAscii", "\xC3" "A", {{kBad, 1, false}, {'A', 1, true}}},
        Utf8Case{"TwoOfThreeThenAscii", "\xE2\x82" "A", {{kBad, 2, false}, {'A', 1, true}}},
        Utf8Case{"ThreeOfFourThenLead", "\xF0\x9F\x98\xC3\xA9", {{kBad, 3, false}, {0xE9, 2, true}}},
        Utf8Case{"OverlongThree", "\xE0\x80\xAF", {{kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}}},
        Utf8Case{"OverlongFour", "\xF0\x8F\xBF\xBF", {{kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}}},
        Utf8Case{"Surrogate", "\xED\xA0\x80", {{kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}}},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", {{kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}, {kBad, 1, false}}},
        // Cut off by the end of the bytes: a stream waits for the rest
        Utf8Case{"CutAfterLead", "a\xC3", {{'a', 1, true}, {kBad, 1, false, true}}},
        Utf8Case{"CutAfterTwoOfThree", "\xE2\x96", {{kBad, 2, false, true}}},
        Utf8Case{"CutAfterThreeOfFour", "\xF0\x9F\x98", {{kBad, 3, false, true}}},
        // A start that is already wrong is not a cut one
        Utf8Case{"WrongBeforeTheEnd", "\xE0\x80", {{kBad, 1, false}, {kBad, 1, false}}}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// Every Unicode scalar value, as AppendUtf8 writes it, reads back whole.
TEST(Utf8, EveryScalarValueReadsBack) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes;
    platform::AppendUtf8(bytes, c);
    const platform::Utf8Char u = platform::DecodeUtf8(bytes);
    ASSERT_TRUE(u.valid && u.ch == c && u.length == bytes.size()) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
