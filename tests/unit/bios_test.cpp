// The video BIOS: what a mode set leaves in the DAC, the font plane, text memory and the CRT
// controller; the mode query; cursor shape scaling and cursor position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/retrace_dac.h"
#include "platform/api.h"
#include "platform/bios.h"
#include "platform/bios_tables.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// The index must be written to 0x3D4 before 0x3D5 is read, because 0x3D5 returns whichever CRTC
// register was indexed last.
std::uint8_t ReadCrtc(std::uint8_t index) {
  PortOut8(0x3D4, index);
  return PortIn8(0x3D5);
}

// Leaves every DAC entry and every plane byte non-zero, so a mode set has to put each back.
void Scribble(platform::Machine& m) {
  // An entry or byte that a mode set leaves alone still reads 33 or 0x5C afterwards, so a skipped
  // reset shows up.
  for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), 33, 33, 33);
  std::fill(m.adapter.planes.begin(), m.adapter.planes.end(), 0x5C);
}

// ---- Default palettes ----------------------------------------------------------------------

struct DacEntryCase {
  std::uint8_t mode;
  int index;
  std::uint8_t r, g, b;
};
// Names each case by mode and entry, so a failure points at the exact DAC slot.
void PrintTo(const DacEntryCase& c, std::ostream* os) { *os << "mode" << int{c.mode} << "entry" << c.index; }

class DefaultDac : public MachineTest, public ::testing::WithParamInterface<DacEntryCase> {};

TEST_P(DefaultDac, ModeSetLoadsTheEntry) {
  const DacEntryCase& c = GetParam();
  Scribble(machine);
  SetVideoMode(c.mode);
  const DacColour got = ReadDacEntry(static_cast<std::uint8_t>(c.index));
  EXPECT_EQ(got.red, c.r);
  EXPECT_EQ(got.green, c.g);
  EXPECT_EQ(got.blue, c.b);
}

// In mode 3 the index bits read rgbRGB, with the upper three bits adding 21 and the lower three
// adding 42. Entry 20 = 010100 gives red 42 and green 21, so (42, 21, 0). Entry 57 = 111001 gives
// 21 in each component plus 42 more blue, so (21, 21, 63).
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultDac,
    ::testing::Values(
        // Text mode: the 64 EGA colours (rgbRGB), black above.
        DacEntryCase{0x03, 0, 0, 0, 0}, DacEntryCase{0x03, 1, 0, 0, 42}, DacEntryCase{0x03, 7, 42, 42, 42},
        DacEntryCase{0x03, 20, 42, 21, 0}, DacEntryCase{0x03, 56, 21, 21, 21}, DacEntryCase{0x03, 57, 21, 21, 63},
        DacEntryCase{0x03, 62, 63, 63, 21}, DacEntryCase{0x03, 63, 63, 63, 63}, DacEntryCase{0x03, 64, 0, 0, 0},
        DacEntryCase{0x03, 255, 0, 0, 0},
        // 256-colour mode: CGA colours, a grey ramp, then the hue groups, black at the top.
        DacEntryCase{0x13, 0, 0, 0, 0}, DacEntryCase{0x13, 6, 42, 21, 0}, DacEntryCase{0x13, 8, 21, 21, 21},
        DacEntryCase{0x13, 15, 63, 63, 63}, DacEntryCase{0x13, 16, 0, 0, 0}, DacEntryCase{0x13, 23, 24, 24, 24},
        DacEntryCase{0x13, 31, 63, 63, 63}, DacEntryCase{0x13, 32, 0, 0, 63}, DacEntryCase{0x13, 41, 63, 16, 0},
        DacEntryCase{0x13, 55, 0, 16, 63}, DacEntryCase{0x13, 56, 31, 31, 63}, DacEntryCase{0x13, 104, 0, 0, 28},
        DacEntryCase{0x13, 247, 11, 12, 16}, DacEntryCase{0x13, 248, 0, 0, 0}, DacEntryCase{0x13, 255, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DacEntryCase>& info) {
      return "Mode" + std::to_string(info.param.mode) + "Entry" + std::to_string(info.param.index);
    });

TEST_F(MachineTest, TextModeDacIsBlackAboveTheEgaColours) {
  Scribble(machine);
  SetVideoMode(0x03);
  for (int i = 64; i < 256; ++i) {
    const DacColour c = ReadDacEntry(static_cast<std::uint8_t>(i));
    // A sum of zero means all three components are zero, since none can be negative.
    EXPECT_EQ(c.red + c.green + c.blue, 0) << "entry " << i;
  }
}

TEST_F(MachineTest, Mode13DacTopEightAreBlack) {
  Scribble(machine);
  SetVideoMode(0x13);
  for (int i = 248; i < 256; ++i) {
    const DacColour c = ReadDacEntry(static_cast<std::uint8_t>(i));
    EXPECT_EQ(c.red + c.green + c.blue, 0) << "entry " << i;
  }
}

// ---- Mode 3 --------------------------------------------------------------------------------

TEST_F(MachineTest, Mode3LoadsTheRomFontForEveryCode) {
  Scribble(machine);
  SetVideoMode(0x03);
  for (int code = 0; code < 256; ++code) {
    for (int i = 0; i < 16; ++i) {
      // Each code's 16 ROM rows land in the first 16 bytes of its 32-byte slot in plane 2.
      ASSERT_EQ(machine.adapter.Plane(2)[code * 32 + i], platform::kRomFont8x16[code * 16 + i])
          << "code " << code << " row " << i;
    }
  }
}

TEST_F(MachineTest, Mode3BlanksTextMemory) {
  Scribble(machine);
  SetVideoMode(0x03);
  // 0x4000 cells cover 32 KiB of B800, more than one 80x25 page; each cell must be a space (0x20)
  // with attribute 0x07.
  for (int cell = 0; cell < 0x4000; ++cell) {
    ASSERT_EQ(TextMem(0xB800).Read8(static_cast<std::uint16_t>(2 * cell)), 0x20) << "cell " << cell;
    ASSERT_EQ(TextMem(0xB800).Read8(static_cast<std::uint16_t>(2 * cell + 1)), 0x07) << "cell " << cell;
  }
}

// Bit 7 of the mode number asks the BIOS to leave video memory as it is.
TEST_F(MachineTest, Mode3WithBitSevenKeepsText) {
  TextMem(0xB800).Write8(0, 'K');
  TextMem(0xB800).Write8(1, 0x4F);
  SetVideoMode(0x83);
  EXPECT_EQ(TextMem(0xB800).Read8(0), 'K');
  EXPECT_EQ(TextMem(0xB800).Read8(1), 0x4F);
  BiosRegs r;
  r.ah = 0x0F;
  BiosVideoCall(r);
  // The query reports plain mode 0x03; bit 7 is not kept in the mode number.
  EXPECT_EQ(r.al, 0x03);
}

TEST_F(MachineTest, Mode3CursorAndDisplayStart) {
  // A 16-bit write to 0x3D4 puts the index in the low byte and the data in the high byte, so these
  // two writes set start-address registers 0x0C and 0x0D to 0x12 and 0x34.
  PortOut16(0x3D4, 0x120C);
  PortOut16(0x3D4, 0x340D);
  BiosRegs shape;
  shape.ah = 0x01;
  shape.ch = 0x00;
  shape.cl = 0x07;
  // A full-block shape is set before the mode set, so the test can see the mode set replace it.
  BiosVideoCall(shape);
  SetVideoMode(0x03);

  EXPECT_EQ(ReadCrtc(0x0A), 0x0D);
  EXPECT_EQ(ReadCrtc(0x0B), 0x0E);
  EXPECT_EQ(ReadCrtc(0x0C), 0x00);
  EXPECT_EQ(ReadCrtc(0x0D), 0x00);
  BiosRegs r;
  r.ah = 0x03;
  BiosVideoCall(r);
  // The BIOS reports that shape in eight-line terms as 6..7, with the cursor at row 0, column 0.
  EXPECT_EQ(r.ch, 0x06);
  EXPECT_EQ(r.cl, 0x07);
  EXPECT_EQ(r.dh, 0);
  EXPECT_EQ(r.dl, 0);
  // The start address reaches latchedStart only at a retrace.
  machine.AdvanceToNextRetrace();
  EXPECT_EQ(machine.adapter.latchedStart, 0);
}

// ---- Mode 0x13 -----------------------------------------------------------------------------

TEST_F(MachineTest, Mode13ClearsMemoryAndReportsItself) {
  Scribble(machine);
  SetVideoMode(0x13);
  // Mode 0x13 clears all four planes, not only the part the window shows.
  EXPECT_TRUE(std::all_of(machine.adapter.planes.begin(), machine.adapter.planes.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(VgaWindow.Read8(0), 0);
  BiosRegs r;
  r.ah = 0x0F;
  BiosVideoCall(r);
  EXPECT_EQ(r.al, 0x13);
  // BH holds the active page, 0 here.
  EXPECT_EQ(r.bh, 0);
}

// ---- Cursor --------------------------------------------------------------------------------

struct ShapeCase {
  std::uint8_t start, end;
  int cellHeight;
  std::uint8_t wantStart, wantEnd;
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << int{c.start} << "-" << int{c.end} << "/" << c.cellHeight;
}

class CursorShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShape, EightLineShapesScaleToTheCell) {
  const ShapeCase& c = GetParam();
  // The results are scan lines within a cell `cellHeight` lines tall.
  const platform::CursorLines got = platform::ScaleCursorShape(c.start, c.end, c.cellHeight);
  EXPECT_EQ(got.start, c.wantStart);
  EXPECT_EQ(got.end, c.wantEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorShape,
    ::testing::Values(ShapeCase{6, 7, 16, 13, 14},      // the usual underline
                      ShapeCase{0, 7, 16, 0, 15},       // full block
                      ShapeCase{0x26, 7, 16, 0x26, 7},  // hidden: the disable bit stays
                      ShapeCase{3, 7, 16, 8, 15},       // lower half
                      ShapeCase{7, 7, 16, 14, 14},      // one thin line at the bottom
                      ShapeCase{0, 3, 16, 0, 3},        // top part stays
                      ShapeCase{7, 6, 16, 6, 15},       // end before start wraps to the bottom
                      ShapeCase{6, 7, 8, 6, 7}),        // an 8-line cell needs no scaling
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
      const ShapeCase& c = info.param;
      return "S" + std::to_string(c.start) + "E" + std::to_string(c.end) + "H" + std::to_string(c.cellHeight);
    });

TEST_F(MachineTest, CursorShapeCallProgramsTheCrtc) {
  BiosRegs r;
  r.ah = 0x01;
  r.ch = 0x00;
  r.cl = 0x07;
  BiosVideoCall(r);
  // The full block 0..7 reaches the registers scaled to 0..15.
  EXPECT_EQ(ReadCrtc(0x0A), 0x00);
  EXPECT_EQ(ReadCrtc(0x0B), 0x0F);
  r.ch = 0x26;
  BiosVideoCall(r);
  // Bit 5 of register 0x0A is the bit that hides the cursor.
  EXPECT_NE(ReadCrtc(0x0A) & 0x20, 0) << "hidden";
  BiosRegs q;
  q.ah = 0x03;
  BiosVideoCall(q);
  EXPECT_EQ(q.ch, 0x26) << "the BIOS reports the shape as requested";
  EXPECT_EQ(q.cl, 0x07);
}

struct PosCase {
  std::uint8_t row, col;
};
void PrintTo(const PosCase& c, std::ostream* os) { *os << int{c.row} << "," << int{c.col}; }

class CursorPosition : public MachineTest, public ::testing::WithParamInterface<PosCase> {};

TEST_P(CursorPosition, LocationRegistersFollowRowAndColumn) {
  const PosCase& c = GetParam();
  BiosRegs r;
  r.ah = 0x02;
  r.dh = c.row;
  r.dl = c.col;
  BiosVideoCall(r);
  // For row 24, column 79: 24 * 80 + 79 = 1999 = 0x07CF, so register 0x0E reads 0x07 and 0x0F
  // reads 0xCF.
  const int at = c.row * 80 + c.col;
  EXPECT_EQ(ReadCrtc(0x0E), at >> 8);
  EXPECT_EQ(ReadCrtc(0x0F), at & 0xFF);
  BiosRegs q;
  q.ah = 0x03;
  BiosVideoCall(q);
  // The position query gives the row and column back in DH and DL.
  EXPECT_EQ(q.dh, c.row);
  EXPECT_EQ(q.dl, c.col);
}

INSTANTIATE_TEST_SUITE_P(Table, CursorPosition,
                         ::testing::Values(PosCase{0, 0}, PosCase{0, 79}, PosCase{1, 0}, PosCase{3, 16},
                                           PosCase{12, 40}, PosCase{24, 79}),
                         [](const ::testing::TestParamInfo<PosCase>& info) {
                           return "Row" + std::to_string(info.param.row) + "Col" + std::to_string(info.param.col);
                         });

}  // namespace
