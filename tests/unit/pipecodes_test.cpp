// WritePiped: codes switch CurrentAttr for what follows, bars that start no code are dropped,
// every other byte is written as it stands.
#include <gtest/gtest.h>

#include "appform/pipecodes.h"
#include "platform/api.h"
#include "support/machine_fixture.h"

namespace {

// One row of the WritesAndColours test. attrs holds one attribute for each character in written,
// in the same order.
struct PipeCase {
  const char* name;
  std::string text;
  std::uint8_t attrBefore;
  std::string written;         // characters that reach the screen from column 1
  std::vector<std::uint8_t> attrs;  // their attributes
  std::uint8_t attrAfter;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeCodes : public testing_support::MachineTest, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(PipeCodes, WritesAndColours) {
  const PipeCase& c = GetParam();
  ConsoleInit();
  // The attribute is set directly on the console, so a case's colours are measured against a known
  // starting value.
  machine.console.currentAttr = c.attrBefore;
  ConMoveTo(1, 5);
  WritePiped(ShortStr<255>(c.text));
  EXPECT_EQ(CurrentAttr(), c.attrAfter);
  // The cursor advances by exactly the characters written, so codes and dropped bars take no
  // cells.
  EXPECT_EQ(ConColumn(), 1 + static_cast<int>(c.written.size()));
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    EXPECT_EQ(CharAt(1 + static_cast<int>(i), 5), static_cast<std::uint8_t>(c.written[i])) << "column " << i + 1;
    EXPECT_EQ(AttrAt(1 + static_cast<int>(i), 5), c.attrs[i]) << "column " << i + 1;
  }
  // The cell after the text is still blank, so nothing beyond written reached the screen.
  EXPECT_EQ(CharAt(1 + static_cast<int>(c.written.size()), 5), ' ');
}

// A code is a bar, a digit, and an upper-case hex digit. "|0f" is no code: the bar is dropped and
// "0f" is written. In "||0B", the first bar is dropped and the second starts a code. "|9A" gives
// 0x1A, so background 9 keeps only its low bits as 1. "|07" on 0x8E gives 0x07, which clears the
// blink bit.
INSTANTIATE_TEST_SUITE_P(
    Table, PipeCodes,
    ::testing::Values(
        PipeCase{"Empty", "", 0x1E, "", {}, 0x1E},
        PipeCase{"CodeAlone", "|0F", 0x07, "", {}, 0x0F},
        PipeCase{"EnterPrompt", "|08- e|03n|0Bt|03e|08r -", 0x07, "- enter -",
                 {0x08, 0x08, 0x08, 0x03, 0x0B, 0x03, 0x08, 0x08, 0x08}, 0x08},
        PipeCase{"LowerCaseIsNoDigit", "|0f", 0x07, "0f", {0x07, 0x07}, 0x07},
        PipeCase{"BarBeforeNonDigit", "|G0", 0x07, "G0", {0x07, 0x07}, 0x07},
        PipeCase{"TwoBars", "||0Bx", 0x07, "x", {0x0B}, 0x0B},
        PipeCase{"TrailingBar", "ab|", 0x07, "ab", {0x07, 0x07}, 0x07},
        PipeCase{"TrailingBarAndDigit", "ab|0", 0x07, "ab0", {0x07, 0x07, 0x07}, 0x07},
        PipeCase{"CodeAtEnd", "ab|03", 0x07, "ab", {0x07, 0x07}, 0x03},
        PipeCase{"CodeKeepsEarlierColours", "a|0Eb", 0x07, "ab", {0x07, 0x0E}, 0x0E},
        PipeCase{"BackgroundDigit", "|1Fz", 0x07, "z", {0x1F}, 0x1F},
        PipeCase{"HighBackgroundKeepsLowBits", "|9Az", 0x07, "z", {0x1A}, 0x1A},
        PipeCase{"CodeClearsBlink", "|07z", 0x8E, "z", {0x07}, 0x07}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });


}  // namespace
