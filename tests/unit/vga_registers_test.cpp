// The adapter as a program drives it: DAC ports, the font plane and text addressing, unchained
// and chain-4 256-colour memory, the CRT start address latch, the CRTC write protection, the
// attribute flip-flop and the retrace bit of the input status port in virtual time.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/retrace_dac.h"
#include "platform/api.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

std::vector<std::uint8_t> PlaneCopy(const vga::Adapter& a, int p) {
  return std::vector<std::uint8_t>(a.Plane(p), a.Plane(p) + vga::kPlaneSize);
}

// ---- DAC -----------------------------------------------------------------------------------

struct DacCase {
  const char* name;
  std::uint8_t start;
  std::array<std::uint8_t, 6> written;  // two entries, red green blue each
  std::array<std::uint8_t, 6> stored;
};
void PrintTo(const DacCase& c, std::ostream* os) { *os << c.name; }

class DacPorts : public MachineTest, public ::testing::WithParamInterface<DacCase> {};

// Six data writes after one index write fill two consecutive entries; the read index then
// gives them back in the same order, again advancing by itself.
TEST_P(DacPorts, WritesTwoEntriesAndReadsThemBack) {
  const DacCase& c = GetParam();
  const std::uint8_t second = static_cast<std::uint8_t>(c.start + 1);
  PortOut8(0x3C8, c.start);
  for (std::uint8_t v : c.written) PortOut8(0x3C9, v);

  const auto& e = machine.adapter.dac.entries;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(e[c.start][k], c.stored[k]) << "entry " << int{c.start} << " component " << k;
    EXPECT_EQ(e[second][k], c.stored[3 + k]) << "entry " << int{second} << " component " << k;
  }
  EXPECT_EQ(PortIn8(0x3C8), static_cast<std::uint8_t>(c.start + 2)) << "write index after two entries";

  PortOut8(0x3C7, c.start);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(PortIn8(0x3C9), c.stored[k]) << "read " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DacPorts,
    ::testing::Values(DacCase{"FirstEntries", 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
                      DacCase{"Middle", 100, {63, 0, 31, 0, 63, 32}, {63, 0, 31, 0, 63, 32}},
                      DacCase{"LastWrapsToZero", 255, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40, 50, 60}},
                      DacCase{"SixBitsKept", 7, {0xFF, 0x40, 0x7F, 0xC1, 0x80, 0x3F}, {0x3F, 0x00, 0x3F, 0x01, 0x00, 0x3F}}),
    [](const ::testing::TestParamInfo<DacCase>& info) { return std::string(info.param.name); });

// A palette read slipped in between the components of a write neither moves the write on nor
// resets it: the write completes its entry and continues with the next one.
TEST_F(MachineTest, DacReadInTheMiddleOfAWriteLeavesTheWriteAlone) {
  SetDacEntry(40, 11, 22, 33);
  SetDacEntry(41, 44, 55, 60);

  PortOut8(0x3C8, 10);
  PortOut8(0x3C9, 1);
  PortOut8(0x3C9, 2);
  const DacColour mid = ReadDacEntry(40);
  PortOut8(0x3C9, 3);
  PortOut8(0x3C9, 4);
  PortOut8(0x3C9, 5);
  PortOut8(0x3C9, 6);

  EXPECT_EQ(mid.red, 11);
  EXPECT_EQ(mid.green, 22);
  EXPECT_EQ(mid.blue, 33);
  const auto& e = machine.adapter.dac.entries;
  EXPECT_EQ(e[10], (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(e[11], (std::array<std::uint8_t, 3>{4, 5, 6}));
  // The read index went on to entry 41 on its own.
  EXPECT_EQ(PortIn8(0x3C9), 44);
  EXPECT_EQ(PortIn8(0x3C9), 55);
  EXPECT_EQ(PortIn8(0x3C9), 60);
}

// ---- Font plane and text addressing --------------------------------------------------------

void OpenFontPlane() {
  PortOut16(0x3C4, 0x0402);  // map mask: plane 2
  PortOut16(0x3C4, 0x0704);  // memory mode: sequential, no odd/even
  PortOut16(0x3CE, 0x0204);  // read map select: plane 2
  PortOut16(0x3CE, 0x0005);  // graphics mode: write mode 0, no odd/even
  PortOut16(0x3CE, 0x0006);  // miscellaneous: A000, 128 KiB
}

void CloseFontPlane() {
  PortOut16(0x3C4, 0x0302);  // map mask: planes 0 and 1
  PortOut16(0x3C4, 0x0304);  // memory mode: odd/even
  PortOut16(0x3CE, 0x0004);  // read map select: plane 0
  PortOut16(0x3CE, 0x1005);  // graphics mode: odd/even
  PortOut16(0x3CE, 0x0E06);  // miscellaneous: B800, chained odd/even
}

class FontPlane : public MachineTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(FontPlane, OpenSequenceReachesPlaneTwoOnly) {
  const std::uint8_t code = GetParam();
  const auto plane0 = PlaneCopy(machine.adapter, 0);
  const auto plane1 = PlaneCopy(machine.adapter, 1);
  const auto plane3 = PlaneCopy(machine.adapter, 3);
  OpenFontPlane();
  for (int i = 0; i < 32; ++i) {
    VgaWindow.Write8(static_cast<std::uint16_t>(code * 32 + i), static_cast<std::uint8_t>(0xA5 ^ (i * 7)));
  }
  for (int i = 0; i < 32; ++i) {
    const std::uint8_t want = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    EXPECT_EQ(machine.adapter.Plane(2)[code * 32 + i], want) << "row " << i;
    EXPECT_EQ(VgaWindow.Read8(static_cast<std::uint16_t>(code * 32 + i)), want) << "row " << i;
  }
  EXPECT_EQ(PlaneCopy(machine.adapter, 0), plane0);
  EXPECT_EQ(PlaneCopy(machine.adapter, 1), plane1);
  EXPECT_EQ(PlaneCopy(machine.adapter, 3), plane3);
}

INSTANTIATE_TEST_SUITE_P(Codes, FontPlane, ::testing::Values(0x00, 0x41, 0xB3, 0xFF));

class TextAddressing : public MachineTest, public ::testing::WithParamInterface<int> {};

// After the font is written and the plane closed again, B800 is character/attribute memory
// once more: even bytes in plane 0, odd bytes in plane 1 at the even offset, the font kept.
TEST_P(TextAddressing, CloseSequenceRestoresCharacterAndAttributeBytes) {
  const int cell = GetParam();
  const std::uint16_t off = static_cast<std::uint16_t>(2 * cell);
  OpenFontPlane();
  VgaWindow.Write8(off, 0x3C);
  CloseFontPlane();

  TextMem(0xB800).Write8(off, 'Q');
  TextMem(0xB800).Write8(static_cast<std::uint16_t>(off + 1), 0x4E);
  EXPECT_EQ(machine.adapter.Plane(0)[off], 'Q');
  EXPECT_EQ(machine.adapter.Plane(1)[off], 0x4E);
  EXPECT_EQ(machine.adapter.Plane(2)[off], 0x3C) << "the font byte survives text writes";
  EXPECT_EQ(TextMem(0xB800).Read8(off), 'Q');
  EXPECT_EQ(TextMem(0xB800).Read8(static_cast<std::uint16_t>(off + 1)), 0x4E);

  // A000 lies outside the text window now: writes there change nothing, reads float high.
  std::array<std::vector<std::uint8_t>, 4> before;
  for (int p = 0; p < 4; ++p) before[p] = PlaneCopy(machine.adapter, p);
  VgaWindow.Write8(off, 0x00);
  VgaWindow.Write8(static_cast<std::uint16_t>(off + 1), 0x00);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(PlaneCopy(machine.adapter, p), before[p]) << "plane " << p;
  EXPECT_EQ(VgaWindow.Read8(off), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Cells, TextAddressing, ::testing::Values(0, 1, 79, 1999, 16383));

// ---- 256-colour memory ---------------------------------------------------------------------

void Unchain() {
  PortOut8(0x3C4, 0x04);
  const std::uint8_t mode = PortIn8(0x3C5);
  PortOut8(0x3C5, static_cast<std::uint8_t>((mode & 0xC7) | 0x04));
}

class UnchainedWrite : public MachineTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(UnchainedWrite, MapMaskChoosesThePlanes) {
  const std::uint8_t mask = GetParam();
  constexpr std::uint16_t kOff = 0x1235;
  SetVideoMode(0x13);
  Unchain();
  PortOut16(0x3C4, static_cast<std::uint16_t>((mask << 8) | 0x02));
  VgaWindow.Write8(kOff, 0x5A);
  for (int p = 0; p < 4; ++p) {
    const std::uint8_t* plane = machine.adapter.Plane(p);
    EXPECT_EQ(plane[kOff], (mask & (1 << p)) ? 0x5A : 0x00) << "plane " << p;
    EXPECT_EQ(plane[kOff - 1], 0) << "plane " << p;
    EXPECT_EQ(plane[kOff + 1], 0) << "plane " << p;
    // Read map select gives each plane's byte at the same offset.
    PortOut16(0x3CE, static_cast<std::uint16_t>((p << 8) | 0x04));
    EXPECT_EQ(VgaWindow.Read8(kOff), plane[kOff]) << "plane " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, UnchainedWrite, ::testing::Values(0x01, 0x02, 0x04, 0x08, 0x05, 0x0F));

class Chain4Write : public MachineTest, public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(Chain4Write, OffsetPicksPlaneAndDoubleWordAddress) {
  const std::uint16_t off = GetParam();
  SetVideoMode(0x13);
  VgaWindow.Write8(off, 0xC3);
  const std::uint16_t planeOff = off & 0xFFFC;
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(machine.adapter.Plane(p)[planeOff], p == (off & 3) ? 0xC3 : 0x00) << "plane " << p;
  }
  if (planeOff != off) {
    EXPECT_EQ(machine.adapter.Plane(off & 3)[off], 0x00) << "the byte address is not used";
  }
  EXPECT_EQ(VgaWindow.Read8(off), 0xC3);
}

INSTANTIATE_TEST_SUITE_P(Offsets, Chain4Write, ::testing::Values(0, 1, 2, 3, 6, 0x1001, 63999));

// ---- CRT controller ------------------------------------------------------------------------

struct LatchCase {
  const char* name;
  bool wordWrites;   // PortOut16 instead of separate index and data bytes
  bool statusWait;   // WaitRetrace through the status port instead of the clock call
};
void PrintTo(const LatchCase& c, std::ostream* os) { *os << c.name; }

class StartLatch : public MachineTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(StartLatch, NewStartShowsFromTheNextRetrace) {
  const LatchCase& c = GetParam();
  ASSERT_EQ(machine.adapter.latchedStart, 0);
  if (c.wordWrites) {
    PortOut16(0x3D4, 0x120C);
    PortOut16(0x3D4, 0x340D);
  } else {
    PortOut8(0x3D4, 0x0C);
    PortOut8(0x3D5, 0x12);
    PortOut8(0x3D4, 0x0D);
    PortOut8(0x3D5, 0x34);
  }
  PortOut8(0x3D4, 0x0C);
  EXPECT_EQ(PortIn8(0x3D5), 0x12) << "the register itself takes the value at once";
  EXPECT_EQ(machine.adapter.latchedStart, 0) << "the display keeps the old start until a retrace";
  if (c.statusWait) {
    WaitRetrace();
  } else {
    machine.AdvanceToNextRetrace();
  }
  EXPECT_EQ(machine.retraces, 1u);
  EXPECT_EQ(machine.adapter.latchedStart, 0x1234);
}

INSTANTIATE_TEST_SUITE_P(Table, StartLatch,
                         ::testing::Values(LatchCase{"BytesThenWaitRetrace", false, true},
                                           LatchCase{"WordsThenWaitRetrace", true, true},
                                           LatchCase{"BytesThenClock", false, false},
                                           LatchCase{"WordsThenClock", true, false}),
                         [](const ::testing::TestParamInfo<LatchCase>& info) { return std::string(info.param.name); });

class CrtcProtection : public MachineTest, public ::testing::WithParamInterface<std::uint8_t> {};

// Mode 3 leaves bit 7 of register 0x11 set: registers 0-7 ignore writes (save the line
// compare bit 4 of the overflow register) until a program clears it; the others never lock.
TEST_P(CrtcProtection, RegistersZeroToSevenLockedWhileBitSevenOfElevenIsSet) {
  const std::uint8_t index = GetParam();
  const bool locked = index <= 0x07;
  PortOut8(0x3D4, 0x11);
  ASSERT_NE(PortIn8(0x3D5) & 0x80, 0);

  const std::uint8_t before = machine.adapter.crtc.reg[index];
  const std::uint8_t value = static_cast<std::uint8_t>(~before);
  PortOut16(0x3D4, static_cast<std::uint16_t>((value << 8) | index));
  PortOut8(0x3D4, index);
  std::uint8_t expected = value;
  if (locked) expected = index == 0x07 ? static_cast<std::uint8_t>((before & ~0x10) | (value & 0x10)) : before;
  EXPECT_EQ(PortIn8(0x3D5), expected) << "while protected";

  PortOut8(0x3D4, 0x11);
  PortOut8(0x3D5, static_cast<std::uint8_t>(PortIn8(0x3D5) & 0x7F));
  PortOut16(0x3D4, static_cast<std::uint16_t>((value << 8) | index));
  PortOut8(0x3D4, index);
  EXPECT_EQ(PortIn8(0x3D5), value) << "after unlocking";
}

INSTANTIATE_TEST_SUITE_P(Registers, CrtcProtection,
                         ::testing::Values(0x00, 0x01, 0x04, 0x06, 0x07, 0x09, 0x0C, 0x13, 0x17));

// ---- Attribute controller ------------------------------------------------------------------

class AttrFlipFlop : public MachineTest, public ::testing::WithParamInterface<int> {};

// Whatever state earlier writes left the flip-flop in, a status read makes the next write an
// index again.
TEST_P(AttrFlipFlop, StatusReadResetsToIndex) {
  const int stray = GetParam();
  for (int i = 0; i < stray; ++i) PortOut8(0x3C0, 0x33);
  const std::uint8_t untouched = machine.adapter.attr.reg[6];
  PortIn8(0x3DA);
  PortOut8(0x3C0, 0x25);  // palette register 5, video on
  PortOut8(0x3C0, 0x2A);
  EXPECT_EQ(machine.adapter.attr.reg[5], 0x2A);
  EXPECT_EQ(machine.adapter.attr.reg[6], untouched);
  EXPECT_EQ(PortIn8(0x3C1), 0x2A);
}

INSTANTIATE_TEST_SUITE_P(StrayWrites, AttrFlipFlop, ::testing::Values(0, 1, 2, 3));

TEST_F(MachineTest, AttrWritesAlternateBetweenIndexAndData) {
  PortIn8(0x3DA);
  PortOut8(0x3C0, 0x21);
  PortOut8(0x3C0, 0x11);
  PortOut8(0x3C0, 0x22);
  PortOut8(0x3C0, 0x12);
  EXPECT_EQ(machine.adapter.attr.reg[1], 0x11);
  EXPECT_EQ(machine.adapter.attr.reg[2], 0x12);
  // Without a reset, a write meant as an index lands as data in the selected register.
  PortOut8(0x3C0, 0x23);
  PortOut8(0x3C0, 0x13);
  PortOut8(0x3C0, 0x24);
  EXPECT_EQ(machine.adapter.attr.reg[3], 0x13);
  EXPECT_EQ(machine.adapter.attr.index & 0x1F, 0x04);
}

// ---- Status port and retrace counting ------------------------------------------------------

class RetraceCount : public MachineTest, public ::testing::WithParamInterface<int> {};

TEST_P(RetraceCount, EveryWaitIsOneFrame) {
  const int n = GetParam();
  for (int i = 0; i < n; ++i) WaitRetrace();
  EXPECT_EQ(machine.retraces, static_cast<std::uint64_t>(n));

  const std::uint64_t line = machine.line;
  for (int i = 0; i < n; ++i) WaitRetrace();
  EXPECT_EQ(machine.retraces, static_cast<std::uint64_t>(2 * n));
  EXPECT_EQ(machine.line - line, static_cast<std::uint64_t>(n) * 449);
}

INSTANTIATE_TEST_SUITE_P(Counts, RetraceCount, ::testing::Values(1, 2, 64, 1000));

// Ways programs wait for the retrace. Each must see every retrace once, and a display start
// written after the wait must be latched by the very next retrace, as on the adapter (the
// retrace bit is set for the retrace's lines, then clear until the next).
struct WaitStyle {
  const char* name;
  void (*wait)();
};
void PrintTo(const WaitStyle& w, std::ostream* os) { *os << w.name; }

bool RetraceBit() { return (PortIn8(0x3DA) & 0x08) != 0; }

class RetraceWaitStyle : public MachineTest, public ::testing::WithParamInterface<WaitStyle> {};

TEST_P(RetraceWaitStyle, SeesEachRetraceOnceAndTheNextOneLatches) {
  for (std::uint16_t i = 1; i <= 100; ++i) {
    GetParam().wait();
    ASSERT_EQ(machine.retraces, i) << "wait " << i;
    // The start written in the previous round is the one the display latched.
    ASSERT_EQ(machine.adapter.latchedStart, static_cast<std::uint16_t>((i - 1) << 8)) << "wait " << i;
    PortOut16(0x3D4, static_cast<std::uint16_t>((i << 8) | 0x0C));
    PortOut16(0x3D4, 0x000D);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, RetraceWaitStyle,
    ::testing::Values(WaitStyle{"EndThenStart", [] { WaitRetrace(); }},
                      WaitStyle{"StartOnly",
                                [] {
                                  while (!RetraceBit()) {
                                  }
                                }},
                      WaitStyle{"StartThenEnd",
                                [] {
                                  while (!RetraceBit()) {
                                  }
                                  while (RetraceBit()) {
                                  }
                                }}),
    [](const ::testing::TestParamInfo<WaitStyle>& info) { return std::string(info.param.name); });

}  // namespace
