// The picture the adapter sends out, checked dot by dot: text cells through the font plane,
// the 9th column, the attribute palette and DAC, cursor and character blink; the 256-colour
// mode chained and unchained with a moved start address.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/retrace_dac.h"
#include "platform/api.h"
#include "platform/vga/render.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// The classic 16-colour text colours, as a monitor shows the mode 3 defaults.
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kLightGrey = 0xAAAAAA;
constexpr std::uint32_t kYellow = 0xFFFF55;
constexpr std::uint32_t kWhite = 0xFFFFFF;

class TextPicture : public MachineTest {
 protected:
  // Cell (col, row), 0-based, straight into the character and attribute planes.
  void PutCell(int col, int row, std::uint8_t ch, std::uint8_t attr) {
    const int off = 2 * (row * 80 + col);
    machine.adapter.Plane(0)[off] = ch;
    machine.adapter.Plane(1)[off] = attr;
  }
  void SetGlyph(std::uint8_t code, std::uint8_t rowBits) {
    for (int i = 0; i < 16; ++i) machine.adapter.Plane(2)[code * 32 + i] = rowBits;
  }
  vga::Picture Render(std::uint64_t frame = 0) {
    vga::Picture p;
    vga::Render(machine.adapter, frame, p);
    return p;
  }
  // Dot `dot` (0-8) of scan line `scan` (0-15) of cell (col, row), 0-based.
  static std::uint32_t Dot(const vga::Picture& p, int col, int row, int dot, int scan) {
    return p.At(9 * col + dot, 16 * row + scan);
  }
};

TEST_F(TextPicture, ModeThreeIs720By400) {
  const vga::Picture p = Render();
  EXPECT_EQ(p.width, 720);
  EXPECT_EQ(p.height, 400);
  EXPECT_EQ(p.pixels.size(), 720u * 400u);
}

// ---- 9th column ----------------------------------------------------------------------------

struct NinthCase {
  const char* name;
  std::uint8_t code;
  bool romGlyph;     // the glyph as the BIOS loaded it, else one with only the 8th column lit
  int scan;          // a scan line on which the 8th column is lit
  bool repeats;
};
void PrintTo(const NinthCase& c, std::ostream* os) { *os << c.name; }

class NinthColumn : public TextPicture, public ::testing::WithParamInterface<NinthCase> {};

TEST_P(NinthColumn, RepeatsTheEighthOnlyForLineGraphics) {
  const NinthCase& c = GetParam();
  if (!c.romGlyph) SetGlyph(c.code, 0x01);
  ASSERT_NE(machine.adapter.Plane(2)[c.code * 32 + c.scan] & 0x01, 0) << "the case needs a lit 8th column";
  PutCell(10, 3, c.code, 0x1E);
  const vga::Picture p = Render();
  EXPECT_EQ(Dot(p, 10, 3, 7, c.scan), kYellow);
  EXPECT_EQ(Dot(p, 10, 3, 8, c.scan), c.repeats ? kYellow : kBlue);
  EXPECT_EQ(Dot(p, 11, 3, 0, c.scan), 0u) << "the next cell, a blank on black, is not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NinthColumn,
    ::testing::Values(NinthCase{"RomHorizontalLine", 0xC4, true, 7, true},
                      NinthCase{"RomUpperHalf", 0xDF, true, 0, true},
                      NinthCase{"RomLightShade", 0xB0, true, 0, false},
                      NinthCase{"BelowRangeBF", 0xBF, false, 5, false},
                      NinthCase{"FirstInRangeC0", 0xC0, false, 5, true},
                      NinthCase{"LastInRangeDF", 0xDF, false, 5, true},
                      NinthCase{"AboveRangeE0", 0xE0, false, 5, false},
                      NinthCase{"Letter", 'A', false, 5, false}),
    [](const ::testing::TestParamInfo<NinthCase>& info) { return std::string(info.param.name); });

// With the line graphics bit of the attribute mode register cleared, nothing repeats.
TEST_F(TextPicture, NoRepeatWithLineGraphicsOff) {
  WriteAttributeRegister(vga::attr::kModeControl,
                         static_cast<std::uint8_t>(machine.adapter.attr.reg[vga::attr::kModeControl] & ~vga::attr::kLineGraphics));
  PutCell(0, 0, 0xDB, 0x1E);
  const vga::Picture p = Render();
  EXPECT_EQ(Dot(p, 0, 0, 7, 4), kYellow);
  EXPECT_EQ(Dot(p, 0, 0, 8, 4), kBlue);
}

// ---- Colour path ---------------------------------------------------------------------------

struct ColourCase {
  int colour;     // 4-bit text colour
  int dacIndex;   // the DAC entry mode 3's attribute palette sends it to
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "colour" << c.colour; }

class ColourPath : public TextPicture, public ::testing::WithParamInterface<ColourCase> {};

// A distinctive DAC colour set on the expected entry appears exactly in the foreground.
TEST_P(ColourPath, TextColourGoesThroughPaletteToDac) {
  const ColourCase& c = GetParam();
  SetDacEntry(static_cast<std::uint8_t>(c.dacIndex), 63, 32, 1);
  PutCell(5, 5, 0xDB, static_cast<std::uint8_t>(c.colour));
  PutCell(6, 5, ' ', static_cast<std::uint8_t>(c.colour << 4));
  const vga::Picture p = Render();
  EXPECT_EQ(Dot(p, 5, 5, 3, 8), 0xFF8204u);
  if (c.colour < 8) {
    EXPECT_EQ(Dot(p, 6, 5, 3, 8), 0xFF8204u) << "as background";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ColourPath,
                         ::testing::Values(ColourCase{1, 1}, ColourCase{5, 5}, ColourCase{6, 20},
                                           ColourCase{7, 7}, ColourCase{8, 56}, ColourCase{9, 57},
                                           ColourCase{12, 60}, ColourCase{14, 62}, ColourCase{15, 63}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) {
                           return "Colour" + std::to_string(info.param.colour);
                         });

// A program that rewrites an attribute palette register moves the colour to another entry.
TEST_F(TextPicture, PaletteRegisterRedirectsColour) {
  SetDacEntry(0x21, 10, 20, 30);
  WriteAttributeRegister(0x06, 0x21);
  PutCell(0, 0, 0xDB, 0x06);
  const vga::Picture p = Render();
  EXPECT_EQ(Dot(p, 0, 0, 0, 0), 0x285179u);
}

struct WidenCase {
  std::uint8_t six;
  std::uint8_t eight;
};
void PrintTo(const WidenCase& c, std::ostream* os) { *os << int{c.six}; }

class DacWidening : public TextPicture, public ::testing::WithParamInterface<WidenCase> {};

TEST_P(DacWidening, SixBitsSpreadOverEight) {
  const WidenCase& c = GetParam();
  SetDacEntry(20, c.six, 0, c.six);
  PutCell(0, 0, 0xDB, 0x06);
  const vga::Picture p = Render();
  EXPECT_EQ(p.At(0, 0), (std::uint32_t{c.eight} << 16) | c.eight);
}

INSTANTIATE_TEST_SUITE_P(Table, DacWidening,
                         ::testing::Values(WidenCase{0, 0x00}, WidenCase{1, 0x04}, WidenCase{15, 0x3C},
                                           WidenCase{16, 0x41}, WidenCase{21, 0x55}, WidenCase{42, 0xAA},
                                           WidenCase{63, 0xFF}));

// ---- Cursor --------------------------------------------------------------------------------

struct CursorCase {
  const char* name;
  std::uint64_t frame;
  bool hideByBios;  // cursor shape CX=0x2607
  bool shown;
};
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class Cursor : public TextPicture, public ::testing::WithParamInterface<CursorCase> {};

// Mode 3's cursor lines are 13 and 14 of the 16-line cell, drawn in the cell's foreground
// over all 9 dots.
TEST_P(Cursor, ScanLinesOfTheCursorCell) {
  const CursorCase& c = GetParam();
  BiosRegs r;
  r.ah = 0x02;
  r.dh = 7;
  r.dl = 30;
  BiosVideoCall(r);
  if (c.hideByBios) {
    BiosRegs s;
    s.ah = 0x01;
    s.ch = 0x26;
    s.cl = 0x07;
    BiosVideoCall(s);
  }
  PutCell(30, 7, ' ', 0x1E);
  PutCell(31, 7, ' ', 0x1E);
  const vga::Picture p = Render(c.frame);
  for (int scan = 0; scan < 16; ++scan) {
    const bool lit = c.shown && (scan == 13 || scan == 14);
    for (int dot = 0; dot < 9; ++dot) {
      EXPECT_EQ(Dot(p, 30, 7, dot, scan), lit ? kYellow : kBlue) << "scan " << scan << " dot " << dot;
    }
    EXPECT_EQ(Dot(p, 31, 7, 4, scan), kBlue) << "neighbour cell, scan " << scan;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Cursor,
    ::testing::Values(CursorCase{"FirstOnFrame", 0, false, true}, CursorCase{"LastOnFrame", 7, false, true},
                      CursorCase{"FirstOffFrame", 8, false, false}, CursorCase{"LastOffFrame", 15, false, false},
                      CursorCase{"OnAgain", 16, false, true}, CursorCase{"LateOnPhase", 1008, false, true},
                      CursorCase{"LateOffPhase", 1192, false, false}, CursorCase{"HiddenByShape", 0, true, false}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

// ---- Character blink -----------------------------------------------------------------------

struct BlinkCase {
  const char* name;
  std::uint8_t ch;
  std::uint8_t attr;
  std::uint64_t frame;
  bool blinkEnabled;
  std::uint32_t seen;
};
void PrintTo(const BlinkCase& c, std::ostream* os) { *os << c.name; }

class Blink : public TextPicture, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(Blink, ForegroundAndBackground) {
  const BlinkCase& c = GetParam();
  if (!c.blinkEnabled) {
    WriteAttributeRegister(vga::attr::kModeControl,
                           static_cast<std::uint8_t>(machine.adapter.attr.reg[vga::attr::kModeControl] & ~vga::attr::kBlink));
  }
  PutCell(40, 20, c.ch, c.attr);
  const vga::Picture p = Render(c.frame);
  EXPECT_EQ(Dot(p, 40, 20, 2, 2), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Blink,
    ::testing::Values(BlinkCase{"OnPhaseStart", 0xDB, 0x9E, 0, true, kYellow},
                      BlinkCase{"OnPhaseEnd", 0xDB, 0x9E, 15, true, kYellow},
                      BlinkCase{"OffPhaseStart", 0xDB, 0x9E, 16, true, kBlue},
                      BlinkCase{"OffPhaseEnd", 0xDB, 0x9E, 31, true, kBlue},
                      BlinkCase{"OnAgain", 0xDB, 0x9E, 32, true, kYellow},
                      BlinkCase{"NoBlinkBitSteady", 0xDB, 0x1E, 16, true, kYellow},
                      BlinkCase{"BackgroundLosesBitSeven", ' ', 0xF0, 0, true, kLightGrey},
                      BlinkCase{"BlinkOffBrightBackground", ' ', 0xF0, 0, false, kWhite},
                      BlinkCase{"BlinkOffForegroundSteady", 0xDB, 0x9E, 32, false, kYellow}),
    [](const ::testing::TestParamInfo<BlinkCase>& info) { return std::string(info.param.name); });

// ---- 256-colour mode -----------------------------------------------------------------------

struct ChainedCase {
  int x, y;
};
void PrintTo(const ChainedCase& c, std::ostream* os) { *os << c.x << "," << c.y; }

class ChainedPicture : public MachineTest, public ::testing::WithParamInterface<ChainedCase> {};

TEST_P(ChainedPicture, EachPixelIsTwoByTwoDots) {
  const ChainedCase& c = GetParam();
  SetVideoMode(0x13);
  SetDacEntry(77, 63, 0, 42);
  VgaWindow.Write8(static_cast<std::uint16_t>(c.y * 320 + c.x), 77);
  vga::Picture p;
  vga::Render(machine.adapter, 0, p);
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 400);
  for (int dy = -1; dy <= 2; ++dy) {
    for (int dx = -1; dx <= 2; ++dx) {
      const int px = 2 * c.x + dx, py = 2 * c.y + dy;
      if (px < 0 || py < 0 || px >= 640 || py >= 400) continue;
      const bool inside = dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1;
      EXPECT_EQ(p.At(px, py), inside ? 0xFF00AAu : 0u) << "dot " << px << "," << py;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pixels, ChainedPicture,
                         ::testing::Values(ChainedCase{0, 0}, ChainedCase{1, 0}, ChainedCase{3, 1},
                                           ChainedCase{5, 7}, ChainedCase{160, 100}, ChainedCase{319, 199}),
                         [](const ::testing::TestParamInfo<ChainedCase>& info) {
                           return "X" + std::to_string(info.param.x) + "Y" + std::to_string(info.param.y);
                         });

class UnchainedScroll : public MachineTest, public ::testing::WithParamInterface<std::uint16_t> {};

// An unchained 640-pixel-wide canvas, 160 bytes a row, scrolled by the start address: the
// window's top-left dot is canvas column 4 * (start mod 160) of row start / 160, but only once
// a retrace has latched the new start.
TEST_P(UnchainedScroll, StartAddressPicksTheWindow) {
  const std::uint16_t start = GetParam();
  SetVideoMode(0x13);
  PortOut8(0x3C4, 0x04);
  PortOut8(0x3C5, static_cast<std::uint8_t>((PortIn8(0x3C5) & 0xC7) | 0x04));
  PortOut16(0x3D4, 0x5013);
  PortOut8(0x3D4, 0x17);
  PortOut8(0x3D5, static_cast<std::uint8_t>(PortIn8(0x3D5) | 0x40));
  PortOut8(0x3D4, 0x14);
  PortOut8(0x3D5, static_cast<std::uint8_t>(PortIn8(0x3D5) & ~0x40));

  SetDacEntry(1, 63, 0, 0);
  SetDacEntry(2, 0, 63, 0);
  SetDacEntry(3, 0, 0, 63);
  // Canvas column 4 * (start mod 160) is plane 0 at byte `start`; the next column plane 1;
  // the dot below is 160 bytes on.
  PortOut16(0x3C4, 0x0102);
  VgaWindow.Write8(start, 1);
  VgaWindow.Write8(static_cast<std::uint16_t>(start + 160), 3);
  PortOut16(0x3C4, 0x0202);
  VgaWindow.Write8(start, 2);

  PortOut16(0x3D4, static_cast<std::uint16_t>((start & 0xFF00) | 0x0C));
  PortOut16(0x3D4, static_cast<std::uint16_t>(((start & 0xFF) << 8) | 0x0D));
  vga::Picture p;
  if (start != 0) {
    vga::Render(machine.adapter, 0, p);
    EXPECT_EQ(p.At(0, 0), 0u) << "not latched yet";
  }
  machine.AdvanceToNextRetrace();
  vga::Render(machine.adapter, 0, p);
  ASSERT_EQ(p.width, 640);
  EXPECT_EQ(p.At(0, 0), 0xFF0000u);
  EXPECT_EQ(p.At(1, 1), 0xFF0000u);
  EXPECT_EQ(p.At(2, 0), 0x00FF00u);
  EXPECT_EQ(p.At(0, 2), 0x0000FFu);
  EXPECT_EQ(p.At(4, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Starts, UnchainedScroll, ::testing::Values(0, 1, 80, 159, 160, 8007, 24000));

// ---- Compact pictures ----------------------------------------------------------------------

// The window scales a compact picture (each 256-colour pixel once): repeated into its dots and
// lines it must be the display's picture exactly, whatever the scan-line repetition.
struct CompactCase {
  const char* name;
  std::uint8_t maxScanLine;  // CRTC 9: bits 0-4 scan lines per row less one, bit 7 double scan
  int lineHeight;            // the compact picture's lines per row (1 where rows do not divide)
};

class CompactPicture : public MachineTest, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactPicture, ExpandsToTheDisplayedPicture) {
  const CompactCase& c = GetParam();
  SetVideoMode(0x13);
  PortOut8(0x3D4, 0x09);
  PortOut8(0x3D5, c.maxScanLine);
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, static_cast<std::uint8_t>(seed >> 16); };
  for (std::uint8_t& b : machine.adapter.planes) b = next();
  for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), next() & 63, next() & 63, next() & 63);
  machine.adapter.latchedStart = 8007;

  vga::Picture full, compact, expanded;
  vga::Render(machine.adapter, 0, full);
  vga::RenderCompact(machine.adapter, 0, compact);
  EXPECT_EQ(compact.dotWidth, 2);
  EXPECT_EQ(compact.lineHeight, c.lineHeight);
  EXPECT_EQ(compact.width, 320);
  EXPECT_EQ(compact.ShownHeight(), full.height);
  vga::ExpandDots(compact, expanded);
  ASSERT_EQ(expanded.width, full.width);
  ASSERT_EQ(expanded.height, full.height);
  EXPECT_TRUE(expanded.pixels == full.pixels);
}

INSTANTIATE_TEST_SUITE_P(Scans, CompactPicture,
                         ::testing::Values(CompactCase{"TwoScanLinesPerRow", 0x41, 2},
                                           CompactCase{"DoubleScan", 0xC0, 2},
                                           CompactCase{"DoubleScanTwoLinesPerRow", 0xC1, 4},
                                           CompactCase{"ThreeLinesPerRowDoNotDivide", 0x42, 1},
                                           CompactCase{"EveryLineItsOwnRow", 0x40, 1}),
                         [](const ::testing::TestParamInfo<CompactCase>& info) { return std::string(info.param.name); });

TEST_F(TextPicture, CompactTextIsTheTextPicture) {
  PutCell(3, 2, 'A', 0x1E);
  vga::Picture compact;
  vga::RenderCompact(machine.adapter, 0, compact);
  EXPECT_EQ(compact.dotWidth, 1);
  EXPECT_EQ(compact.lineHeight, 1);
  EXPECT_TRUE(compact.pixels == Render().pixels);
}

}  // namespace
