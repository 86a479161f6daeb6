// The hand-back text at each colour depth: the rows below the first in their screen colours,
// every character's foreground and background set (so it reads on light and dark terminal
// themes alike), one colour a sequence, each row reset at its end; plain without colour; and
// standard output after an abnormal end.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/api.h"
#include "platform/frontends/handback.h"
#include "support/machine_fixture.h"

namespace {

using platform::ColourDepth;

struct DepthCase {
  const char* name;
  ColourDepth depth;
  // "white on black" then "yellow on blue" (the adapter's 15 on 0, then 14 on 1) as this depth
  // sends them.
  std::string whiteOnBlack, yellowOnBlue;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class HandBack : public testing_support::MachineTest, public ::testing::WithParamInterface<DepthCase> {
 protected:
  void SetUp() override {
    ConsoleInit();
    ConClear();
    ConMoveTo(3, 2);
    ConSetFore(15);
    ConSetBack(0);
    ConWrite("Hi");
    ConSetFore(14);
    ConSetBack(1);
    ConWrite("!");
  }
};

TEST_P(HandBack, RowsInTheirColours) {
  const DepthCase& c = GetParam();
  const std::string text = platform::HandBackText(machine, 0, "", c.depth);
  if (c.depth == ColourDepth::Plain) {
    EXPECT_EQ(text, "  Hi!\n");
    return;
  }
  // The two leading blanks in the screen's grey on black, then the words.
  const std::string want = c.whiteOnBlack + "Hi" + c.yellowOnBlue + "!\x1b[0m\n";
  ASSERT_GE(text.size(), want.size());
  EXPECT_EQ(text.substr(text.size() - want.size()), want);
  EXPECT_EQ(text.find_first_not_of("\x1b"), 1u) << "the row starts with its colours";
  // One colour a sequence, both set before every character run.
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), sgr); it != std::sregex_iterator(); ++it) {
    const std::string p = (*it)[1];
    if (p == "0") continue;
    const int first = std::stoi(p);
    EXPECT_TRUE(first == 38 || first == 48 || (first >= 30 && first <= 37) || (first >= 40 && first <= 47) ||
                (first >= 90 && first <= 97) || (first >= 100 && first <= 107))
        << p;
    EXPECT_TRUE(p.find(";48;") == std::string::npos) << "two colours in one sequence: " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, HandBack,
    ::testing::Values(DepthCase{"Direct", ColourDepth::Direct, "\x1b[38;2;255;255;255m\x1b[48;2;0;0;0m",
                                "\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m"},
                      DepthCase{"Palette256", ColourDepth::Palette256, "\x1b[38;5;231m\x1b[48;5;16m",
                                "\x1b[38;5;227m\x1b[48;5;19m"},
                      DepthCase{"Ansi16", ColourDepth::Ansi16, "\x1b[97m\x1b[40m", "\x1b[93m\x1b[44m"},
                      DepthCase{"Plain", ColourDepth::Plain, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

using testing_support::MachineTest;

TEST_F(MachineTest, HandBackAfterAnAbnormalEndIsStandardOutput) {
  EXPECT_EQ(platform::HandBackText(machine, 255, "^C\r\n", ColourDepth::Direct), "^C\n");
  EXPECT_EQ(platform::HandBackText(machine, 2, "Runtime error 2\r\n", ColourDepth::Ansi16), "Runtime error 2\n");
}

}  // namespace
