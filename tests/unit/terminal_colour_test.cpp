// Terminal colours: the depth a terminal's environment declares, the nearest colour of the
// 256-colour palette and of the 16 ANSI colours, the SGR sequences in their shortest form, and
// fades that still show at the smaller depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <string>

#include "platform/frontends/terminal/colour.h"

namespace {

using platform::ColourDepth;

struct DepthCase {
  const char* name;
  const char* term;
  const char* colorterm;
  ColourDepth depth;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class Depth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(Depth, FromTermAndColorterm) {
  EXPECT_EQ(platform::DepthFromEnvironment(GetParam().term, GetParam().colorterm), GetParam().depth);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Depth,
    ::testing::Values(DepthCase{"Truecolor", "xterm", "truecolor", ColourDepth::Direct},
                      DepthCase{"TwentyFourBit", "screen", "24bit", ColourDepth::Direct},
                      DepthCase{"DirectTerm", "xterm-direct", nullptr, ColourDepth::Direct},
                      DepthCase{"Xterm256", "xterm-256color", nullptr, ColourDepth::Palette256},
                      DepthCase{"Tmux256", "tmux-256color", "", ColourDepth::Palette256},
                      DepthCase{"OtherColorterm", "screen-256color", "yes", ColourDepth::Palette256},
                      DepthCase{"Xterm", "xterm", nullptr, ColourDepth::Ansi16},
                      DepthCase{"LinuxConsole", "linux", nullptr, ColourDepth::Ansi16},
                      DepthCase{"Unset", nullptr, nullptr, ColourDepth::Ansi16}),
    [](const auto& info) { return std::string(info.param.name); });

// The fast search (nearest level in each component, the greys around the weighted mean) finds
// a colour as near as any of the 240 entries, for colours all over the cube.
TEST(Nearest256, AsNearAsAnyEntry) {
  for (std::uint32_t r = 0; r < 256; r += 5) {
    for (std::uint32_t g = 0; g < 256; g += 3) {
      for (std::uint32_t b = 0; b < 256; b += 7) {
        const std::uint32_t rgb = (r << 16) | (g << 8) | b;
        std::uint32_t best = UINT32_MAX;
        for (int i = 16; i < 256; ++i) best = std::min(best, platform::ColourDistance(rgb, platform::Xterm256Rgb(i)));
        const int got = platform::NearestXterm256(rgb);
        ASSERT_GE(got, 16) << std::hex << rgb;
        ASSERT_EQ(platform::ColourDistance(rgb, platform::Xterm256Rgb(got)), best) << std::hex << rgb;
      }
    }
  }
}

TEST(Nearest256, PaletteValues) {
  EXPECT_EQ(platform::Xterm256Rgb(16), 0x000000u);
  EXPECT_EQ(platform::Xterm256Rgb(231), 0xFFFFFFu);
  EXPECT_EQ(platform::Xterm256Rgb(16 + 36 * 1 + 6 * 2 + 3), 0x5F87AFu);
  EXPECT_EQ(platform::Xterm256Rgb(232), 0x080808u);
  EXPECT_EQ(platform::Xterm256Rgb(255), 0xEEEEEEu);
  // Exact entries map to themselves; greys between cube levels to the grey ramp.
  EXPECT_EQ(platform::NearestXterm256(0x000000), 16);
  EXPECT_EQ(platform::NearestXterm256(0xFFFFFF), 231);
  EXPECT_EQ(platform::NearestXterm256(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);
  EXPECT_EQ(platform::NearestXterm256(0x808080), 244);
  EXPECT_EQ(platform::NearestXterm256(0x121212), 233);
}

// The adapter's 16 text colours (in its own order: black, blue, green, cyan, red, magenta,
// brown, light grey, then the bright ones) land on the ANSI colour of the same name.
TEST(Nearest16, TextColoursKeepTheirNames) {
  constexpr std::uint32_t kAdapter[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(platform::NearestAnsi16(kAdapter[i]), kAnsi[i]) << i;
}

// A fade of the DAC (6-bit steps, widened to 8 bits) from black up to a colour: at every depth
// it starts at black, ends at the colour's nearest, passes through more colours on the way, and
// steps through them in one direction (no colour comes back once left: no flicker). At 16
// colours it passes through few of them, and dark colours through dark grey.
struct FadeCase {
  const char* name;
  ColourDepth depth;
  std::uint32_t to;  // 6-bit components as 0x00RRGGBB
  std::size_t minimumColours;
};
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

class Fade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(Fade, ShowsAtEveryDepth) {
  const FadeCase& c = GetParam();
  platform::ColourMapper mapper(c.depth);
  auto widen = [](std::uint32_t v) { return (v << 2) | (v >> 4); };
  std::vector<platform::TermColour> runs;  // the colours in the order the fade shows them
  std::uint32_t rgb = 0;
  for (std::uint32_t step = 0; step <= 63; ++step) {
    rgb = 0;
    for (int shift : {16, 8, 0}) rgb |= widen(std::min(step, (c.to >> shift) & 0x3F)) << shift;
    const platform::TermColour t = mapper.Map(rgb);
    if (runs.empty() || runs.back() != t) {
      EXPECT_EQ(std::count(runs.begin(), runs.end(), t), 0) << "step " << step << " goes back to a colour";
      runs.push_back(t);
    }
  }
  EXPECT_EQ(runs.front(), mapper.Map(0));
  EXPECT_EQ(runs.back(), mapper.Map(rgb));
  EXPECT_GE(runs.size(), c.minimumColours);
}

INSTANTIATE_TEST_SUITE_P(Table, Fade,
                         ::testing::Values(FadeCase{"GreyDirect", ColourDepth::Direct, 0x2A2A2A, 43},
                                           FadeCase{"GreyPalette", ColourDepth::Palette256, 0x2A2A2A, 10},
                                           FadeCase{"GreyAnsi", ColourDepth::Ansi16, 0x2A2A2A, 3},
                                           FadeCase{"WhiteAnsi", ColourDepth::Ansi16, 0x3F3F3F, 4},
                                           FadeCase{"DarkRedPalette", ColourDepth::Palette256, 0x200410, 4},
                                           FadeCase{"DarkRedAnsi", ColourDepth::Ansi16, 0x200410, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SgrCase {
  const char* name;
  ColourDepth depth;
  platform::TermColour fg, bg;
  const char* sgr;
};
void PrintTo(const SgrCase& c, std::ostream* os) { *os << c.name; }

class Sgr : public ::testing::TestWithParam<SgrCase> {};

TEST_P(Sgr, ShortestForm) {
  const SgrCase& c = GetParam();
  std::string out;
  platform::AppendSgr(out, c.depth, c.fg, c.bg);
  EXPECT_EQ(out, c.sgr);
  EXPECT_EQ(platform::SgrLength(c.depth, c.fg, c.bg), out.size());
}

constexpr auto kKeep = platform::kUnknownColour;
INSTANTIATE_TEST_SUITE_P(
    Table, Sgr,
    ::testing::Values(SgrCase{"DirectBoth", ColourDepth::Direct, 0x0A141E, 0xFF0000, "\x1b[38;2;10;20;30;48;2;255;0;0m"},
                      SgrCase{"DirectForeground", ColourDepth::Direct, 0x000000, kKeep, "\x1b[38;2;0;0;0m"},
                      SgrCase{"DirectBackground", ColourDepth::Direct, kKeep, 0x808080, "\x1b[48;2;128;128;128m"},
                      SgrCase{"PaletteBoth", ColourDepth::Palette256, 16, 231, "\x1b[38;5;16;48;5;231m"},
                      SgrCase{"PaletteBackground", ColourDepth::Palette256, kKeep, 244, "\x1b[48;5;244m"},
                      SgrCase{"AnsiDark", ColourDepth::Ansi16, 1, 4, "\x1b[31;44m"},
                      SgrCase{"AnsiBright", ColourDepth::Ansi16, 15, 8, "\x1b[97;100m"},
                      SgrCase{"AnsiBrightForeground", ColourDepth::Ansi16, 9, kKeep, "\x1b[91m"},
                      SgrCase{"Neither", ColourDepth::Direct, kKeep, kKeep, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
