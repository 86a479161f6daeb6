// The text console and the keyboard under it: start-up mode and colour, writing with wrap,
// scroll and control bytes, the colour setters, cursor moves, key reads with extended keys,
// the type-ahead buffer, port 0x60 make and break codes, and Ctrl-Break.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api.h"
#include "support/machine_fixture.h"

namespace {

using platform::KeyStroke;
using testing_support::MachineTest;

// ---- Start-up ------------------------------------------------------------------------------

struct InitModeCase {
  std::uint8_t before, after;
};
void PrintTo(const InitModeCase& c, std::ostream* os) { *os << int{c.before}; }

class ConsoleInitMode : public MachineTest, public ::testing::WithParamInterface<InitModeCase> {};

// ConsoleInit keeps text modes 0x03 and 0x02 and sets 0x03 in place of graphics mode 0x13. Each
// row also expects the colour to start as 0x07.
TEST_P(ConsoleInitMode, KeepsATextModeAndReplacesAnyOther) {
  const InitModeCase& c = GetParam();
  SetVideoMode(c.before);
  ConsoleInit();
  BiosRegs r;
  r.ah = 0x0F;
  BiosVideoCall(r);
  EXPECT_EQ(r.al, c.after);
  EXPECT_FALSE(vga::ShowsGraphics(machine.adapter));
  EXPECT_EQ(CurrentAttr(), 0x07);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConsoleInitMode,
                         ::testing::Values(InitModeCase{0x13, 0x03}, InitModeCase{0x03, 0x03},
                                           InitModeCase{0x02, 0x02}),
                         [](const ::testing::TestParamInfo<InitModeCase>& info) {
                           return "Mode" + std::to_string(info.param.before);
                         });

class ConsoleInitAttr : public MachineTest, public ::testing::WithParamInterface<std::uint8_t> {};

// The colour comes from the cell under the cursor, without its blink bit; the cursor stays.
TEST_P(ConsoleInitAttr, TakesTheCellUnderTheCursor) {
  const std::uint8_t attr = GetParam();
  BiosRegs r;
  r.ah = 0x02;
  r.dh = 3;
  r.dl = 5;
  // The BIOS call takes a zero-based row 3 and column 5; ConsoleInit reports them one-based and
  // one step on, as column 6, row 4.
  BiosVideoCall(r);
  // The attribute byte of that cell: each cell is two bytes, with the attribute second.
  TextMem(0xB800).Write8(static_cast<std::uint16_t>((3 * 80 + 5) * 2 + 1), attr);
  ConsoleInit();
  // Bit 7 is dropped, so 0x9E gives 0x1E and 0xFF gives 0x7F.
  EXPECT_EQ(CurrentAttr(), attr & 0x7F);
  EXPECT_EQ(ConColumn(), 6);
  EXPECT_EQ(ConRow(), 4);
}

INSTANTIATE_TEST_SUITE_P(Attrs, ConsoleInitAttr, ::testing::Values(0x07, 0x1E, 0x9E, 0xFF));

// ---- Writing -------------------------------------------------------------------------------

TEST_F(MachineTest, ConWriteWrapsAfterColumn80) {
  ConsoleInit();
  ConSetFore(0x0E);
  // ConMoveTo takes the column first and then the row, both one-based.
  ConMoveTo(79, 3);
  ConWrite(std::string_view("abc"));
  EXPECT_EQ(CharAt(79, 3), 'a');
  EXPECT_EQ(CharAt(80, 3), 'b');
  // After column 80 the cursor moves to column 1 of the next row, so 'c' lands there in the colour
  // set by ConSetFore.
  EXPECT_EQ(CharAt(1, 4), 'c');
  EXPECT_EQ(AttrAt(1, 4), 0x0E);
  EXPECT_EQ(ConColumn(), 2);
  EXPECT_EQ(ConRow(), 4);
}

TEST_F(MachineTest, ConWriteScrollsAtTheBottom) {
  ConsoleInit();
  ConMoveTo(1, 2);
  ConWrite(std::string_view("second"));
  ConMoveTo(1, 25);
  ConWrite(std::string_view("last"));
  // Set directly so that the blank row scrolling in takes this colour.
  machine.console.currentAttr = 0x1F;
  ConMoveTo(80, 25);
  // Writing into the last cell of the last row scrolls the screen afterwards, so 'Z' ends up on
  // row 24 and the cursor at column 1 of row 25.
  ConWrite('Z');

  EXPECT_EQ(RowText(1).substr(0, 6), "second");
  EXPECT_EQ(RowText(24).substr(0, 4), "last");
  EXPECT_EQ(CharAt(80, 24), 'Z');
  EXPECT_EQ(AttrAt(80, 24), 0x1F);
  EXPECT_EQ(AttrAt(1, 24), 0x07) << "moved cells keep their colour";
  // The new bottom row is all spaces in the current colour, 0x1F.
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrAt(col, 25), 0x1F) << "column " << col;
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), 25);

  ConMoveTo(7, 25);
  // A line feed keeps the column, 7 here.
  ConWrite('\n');
  EXPECT_EQ(RowText(23).substr(0, 4), "last") << "a line feed on the last row scrolls too";
  EXPECT_EQ(ConColumn(), 7);
  EXPECT_EQ(ConRow(), 25);
}

struct ControlCase {
  const char* name;
  std::uint8_t byte;
  // Columns and rows here are one-based.
  int col, row;          // cursor before
  int wantCol, wantRow;  // cursor after
  // The number of bells the host has counted.
  int bells;
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlBytes : public MachineTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlBytes, MoveTheCursorWithoutWriting) {
  const ControlCase& c = GetParam();
  ConsoleInit();
  ConMoveTo(c.col, c.row);
  ConWrite(c.byte);
  EXPECT_EQ(ConColumn(), c.wantCol);
  EXPECT_EQ(ConRow(), c.wantRow);
  EXPECT_EQ(host.bells, c.bells);
  // None of the control bytes leaves a character anywhere on screen.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, ' ')) << "row " << row;
}

// Carriage return goes to column 1. Line feed goes to the next row in the same column. Backspace
// moves one column left but not past column 1. Bell only rings.
INSTANTIATE_TEST_SUITE_P(Table, ControlBytes,
                         ::testing::Values(ControlCase{"CarriageReturn", 13, 40, 10, 1, 10, 0},
                                           ControlCase{"LineFeed", 10, 40, 10, 40, 11, 0},
                                           ControlCase{"Backspace", 8, 40, 10, 39, 10, 0},
                                           ControlCase{"BackspaceAtColumnOne", 8, 1, 10, 1, 10, 0},
                                           ControlCase{"Bell", 7, 40, 10, 40, 10, 1}),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// ---- Colours -------------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  bool fore;
  // `before` and `after` are whole attributes; `value` is what is passed to the setter.
  std::uint8_t before, value, after;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourSetters : public MachineTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourSetters, ChangeOnlyTheirPart) {
  const ColourCase& c = GetParam();
  machine.console.currentAttr = c.before;
  if (c.fore) {
    ConSetFore(c.value);
  } else {
    ConSetBack(c.value);
  }
  EXPECT_EQ(CurrentAttr(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, ColourSetters,
                         ::testing::Values(ColourCase{"ForeKeepsBackground", true, 0x17, 0x0E, 0x1E},
                                           ColourCase{"ForeClearsBlink", true, 0x9E, 0x03, 0x13},
                                           ColourCase{"ForeHighBitsMeanBlink", true, 0x07, 0x1E, 0x8E},
                                           ColourCase{"ForeBlinkValue", true, 0x70, 0x8F, 0xFF},
                                           ColourCase{"BackKeepsForeAndBlink", false, 0x8E, 0x04, 0xCE},
                                           ColourCase{"BackTakesThreeBits", false, 0x07, 0x0C, 0x47}),
                         [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// ---- Cursor moves --------------------------------------------------------------------------

struct MoveCase {
  int col, row;
  bool moves;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.col << "," << c.row; }

class ConMove : public MachineTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConMove, OffScreenTargetsAreIgnored) {
  const MoveCase& c = GetParam();
  ConsoleInit();
  ConMoveTo(10, 10);
  ConMoveTo(c.col, c.row);
  // An out-of-range target leaves the cursor at 10,10.
  EXPECT_EQ(ConColumn(), c.moves ? c.col : 10);
  EXPECT_EQ(ConRow(), c.moves ? c.row : 10);
}

// Valid targets are columns 1..80 and rows 1..25; anything outside is ignored.
INSTANTIATE_TEST_SUITE_P(Table, ConMove,
                         ::testing::Values(MoveCase{1, 1, true}, MoveCase{80, 25, true}, MoveCase{0, 1, false},
                                           MoveCase{81, 1, false}, MoveCase{1, 0, false}, MoveCase{1, 26, false},
                                           MoveCase{-3, 5, false}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           // A minus sign is not allowed in a test name, so negative values are
                           // written with "m".
                           auto n = [](int v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); };
                           return "C" + n(info.param.col) + "R" + n(info.param.row);
                         });

// ---- Keys ----------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  KeyStroke key;
  std::vector<std::uint8_t> bytes;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ReadKey : public MachineTest, public ::testing::WithParamInterface<KeyCase> {};

// The key is typed by the host while the console waits; a key without a character gives 0
// first and its scan code on the next read, without waiting for another key.
TEST_P(ReadKey, CharacterOrZeroThenScan) {
  const KeyCase& c = GetParam();
  ConsoleInit();
  // The key is queued on the host, not on the machine, so ConReadKey has to fetch it while it
  // waits.
  host.keys.push_back(c.key);
  for (std::uint8_t want : c.bytes) EXPECT_EQ(ConReadKey(), want);
  // Both queues are empty, so the scan-code byte of an extended key came from the same stroke.
  EXPECT_TRUE(host.keys.empty());
  EXPECT_TRUE(machine.keyboard.Empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadKey,
                         ::testing::Values(KeyCase{"Letter", {'a', 0x1E, 0x1E}, {'a'}},
                                           KeyCase{"Enter", {13, 0x1C, 0x1C}, {13}},
                                           KeyCase{"Up", {0, 0x48, 0x48}, {0, 0x48}},
                                           KeyCase{"F10", {0, 0x44, 0x44}, {0, 0x44}}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(MachineTest, TypeAheadHoldsFifteenKeys) {
  ConsoleInit();
  // The 16th press finds the buffer full and is dropped.
  for (int i = 0; i < 16; ++i) machine.PressKey({static_cast<std::uint8_t>('a' + i), 0x10, 0x10});
  EXPECT_EQ(machine.keyboard.Count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ConReadKey(), 'a' + i) << "key " << i;
  EXPECT_TRUE(machine.keyboard.Empty()) << "the 16th key was lost";
}

class BreakCode : public MachineTest, public ::testing::WithParamInterface<std::optional<int>> {};

// Port 0x60 shows the make code at once and the break code only when the hold time is over.
TEST_P(BreakCode, FollowsAfterTheHoldTime) {
  const std::optional<int> hold = GetParam();
  // Without a value the keyboard keeps its default hold; value_or(4) below expects that default to
  // be 4 retraces.
  if (hold) machine.keyboard.holdRetraces = *hold;
  const int retraces = hold.value_or(4);
  machine.PressKey({'s', 0x1F, 0x1F});
  EXPECT_EQ(PortIn8(0x60), 0x1F);
  // The make code stays through retraces 1..hold-1 and becomes the break code (make | 0x80) at the
  // hold-th retrace. With a hold of 2, 0x1F still reads after one retrace and 0x9F after two.
  for (int i = 1; i < retraces; ++i) {
    machine.AdvanceToNextRetrace();
    EXPECT_EQ(PortIn8(0x60), 0x1F) << "after retrace " << i;
  }
  machine.AdvanceToNextRetrace();
  EXPECT_EQ(PortIn8(0x60), 0x9F);
}

INSTANTIATE_TEST_SUITE_P(Holds, BreakCode, ::testing::Values(std::nullopt, 1, 2, 9),
                         [](const ::testing::TestParamInfo<std::optional<int>>& info) {
                           return info.param ? "Hold" + std::to_string(*info.param) : std::string("Default");
                         });

// Real presses and releases (window and page front-ends): port 0x60 after each retrace for a
// key pressed at retrace 0 and released after `releaseAfter` retraces, with an optional second
// press after `pressAgainAfter`. 'D' make code, '.' break code.
struct TapCase {
  const char* name;
  int releaseAfter;
  int pressAgainAfter;  // -1: none
  const char* port;     // after retraces 0, 1, 2, ...
};
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }

class KeyTap : public MachineTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(KeyTap, MakeCodeStaysForTheHoldTime) {
  const TapCase& c = GetParam();
  std::string seen;
  for (int r = 0; r < static_cast<int>(std::string_view(c.port).size()); ++r) {
    // Each step first advances a retrace, then presses or releases, then reads the port.
    if (r > 0) machine.AdvanceToNextRetrace();
    if (r == 0 || r == c.pressAgainAfter) machine.KeyDown(0x1F);
    if (r == c.releaseAfter) machine.KeyUp(0x1F);
    const std::uint8_t port = PortIn8(0x60);
    seen += port == 0x1F ? 'D' : port == 0x9F ? '.' : '?';
  }
  EXPECT_EQ(seen, c.port);
}

// Even a release at retrace 0 keeps the make code for four retraces, and a key held for 6 retraces
// shows it for 6. A second press at retrace 2, before the break was due, keeps the make code
// through all eight retraces shown.
INSTANTIATE_TEST_SUITE_P(
    Taps, KeyTap,
    ::testing::Values(TapCase{"ReleasedAtOnce", 0, -1, "DDDD..."},
                      TapCase{"ReleasedAfterTwo", 2, -1, "DDDD..."},
                      TapCase{"HeldLongerThanTheHold", 6, -1, "DDDDDD..."},
                      TapCase{"TappedAgainBeforeTheBreak", 0, 2, "DDDDDDDD"}),
    [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// Keys typed within one frame with holds of their own: port 0x60 after each retrace. When
// several break codes come due at one retrace, the port shows the one of the key typed last.
struct BreakOrderCase {
  const char* name;
  std::vector<std::pair<std::uint8_t, int>> presses;  // make code and hold, in order
  std::vector<int> port;                              // after retraces 0, 1, 2, ...
};
void PrintTo(const BreakOrderCase& c, std::ostream* os) { *os << c.name; }

class BreakOrder : public MachineTest, public ::testing::WithParamInterface<BreakOrderCase> {};

TEST_P(BreakOrder, PortShowsTheLastKeyDue) {
  const BreakOrderCase& c = GetParam();
  // Each key is pressed right after its own hold is set, so keys in one frame can differ in hold.
  for (const auto& [make, hold] : c.presses) {
    machine.keyboard.holdRetraces = hold;
    machine.PressKey({'k', make, make});
  }
  std::vector<int> seen;
  for (std::size_t r = 0; r < c.port.size(); ++r) {
    if (r > 0) machine.AdvanceToNextRetrace();
    seen.push_back(PortIn8(0x60));
  }
  EXPECT_EQ(seen, c.port);
  EXPECT_TRUE(machine.keyboard.pendingBreaks.Empty());
}

// In ShorterHoldLast, 0x30 (hold 2) breaks at retrace 2 and 0x1E (hold 4) at retrace 4, so the
// port reads 0x30, 0x30, 0xB0, 0xB0, 0x9E. In NoHold the break of 0x1E is never shown, since 0x30
// was typed after it.
INSTANTIATE_TEST_SUITE_P(
    Table, BreakOrder,
    ::testing::Values(BreakOrderCase{"SameKeyAgainAfterAnother", {{0x1E, 4}, {0x30, 4}, {0x1E, 4}},
                                     {0x1E, 0x1E, 0x1E, 0x1E, 0x9E}},
                      BreakOrderCase{"AnotherKeyLast", {{0x1E, 4}, {0x1E, 4}, {0x30, 4}}, {0x30, 0x30, 0x30, 0x30, 0xB0}},
                      BreakOrderCase{"ShorterHoldLast", {{0x1E, 4}, {0x30, 2}}, {0x30, 0x30, 0xB0, 0xB0, 0x9E}},
                      BreakOrderCase{"LongerHoldLast", {{0x1E, 2}, {0x30, 4}}, {0x30, 0x30, 0x9E, 0x9E, 0xB0}},
                      BreakOrderCase{"NoHold", {{0x1E, 0}, {0x30, 1}}, {0x30, 0xB0}}),
    [](const ::testing::TestParamInfo<BreakOrderCase>& info) { return std::string(info.param.name); });

// A paste into the terminal or a long key script: every key lands within one frame, the
// program reading each as it comes. The break codes waiting stay few (one per key and
// retrace), and the port shows the last key's break code once the hold time is over.
TEST_F(MachineTest, AFloodOfKeysWithinOneFrameKeepsFewBreakCodesWaiting) {
  constexpr int kKeys = 200000;
  std::size_t mostWaiting = 0;
  std::uint8_t last = 0;
  for (int i = 0; i < kKeys; ++i) {
    // The 40 make codes come in turn.
    last = static_cast<std::uint8_t>(0x10 + i % 40);
    machine.PressKey({'k', last, last});
    // Popping each key keeps the 15-key type-ahead from filling, as a program reading keys would.
    machine.keyboard.Pop();
    mostWaiting = std::max(mostWaiting, machine.keyboard.pendingBreaks.Size());
  }
  // 40 is the number of distinct make codes: at most one waiting break per code, not one per
  // press.
  EXPECT_LE(mostWaiting, 40u);
  // Four retraces cover the default hold, after which every break has come due.
  for (int r = 0; r < 4; ++r) machine.AdvanceToNextRetrace();
  EXPECT_EQ(PortIn8(0x60), last | 0x80);
  EXPECT_TRUE(machine.keyboard.pendingBreaks.Empty());
}

// ---- Ctrl-Break ----------------------------------------------------------------------------

struct BreakCase {
  const char* name;
  std::function<void()> action;
  int row;             // where "^C" ends up
  std::string prefix;  // that row's start
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class CtrlBreak : public MachineTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(CtrlBreak, EndsTheProgramAfterTheNextConsoleCall) {
  const BreakCase& c = GetParam();
  ConsoleInit();
  ConMoveTo(1, 10);
  machine.PressKey({'x', 0x2D, 0x2D});
  // The Ctrl-Break stroke, typed between an 'x' and a 'y'.
  machine.PressKey({0, 0, 0x46, true});
  machine.PressKey({'y', 0x15, 0x15});
  // 255 is the exit code a Ctrl-Break stop gives.
  EXPECT_EQ(RunAsProgram(c.action), 255);
  // "^C" and a line end also reach standard output.
  EXPECT_EQ(host.stdoutText, "^C\r\n");
  EXPECT_EQ(RowText(c.row).substr(0, c.prefix.size()), c.prefix);
  EXPECT_EQ(ConColumn(), 1);
  EXPECT_EQ(ConRow(), c.row + 1);
  // Ctrl-Break empties the type-ahead, so 'x' and 'y' are gone as well.
  EXPECT_TRUE(machine.keyboard.Empty());
  // The break is spent: the console works normally afterwards.
  EXPECT_EQ(RunAsProgram([] { ConWrite('k'); }), -1);
}

// Each action does its own work before the break takes effect. 'A' or "hello" is written first,
// with "^C" following on the same row. NewLine moves to row 11 first, and Clear leaves "^C" on row
// 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CtrlBreak,
    ::testing::Values(BreakCase{"ReadKey", [] { ConReadKey(); }, 10, "^C "},
                      BreakCase{"WriteByte", [] { ConWrite('A'); }, 10, "A^C "},
                      BreakCase{"WriteString", [] { ConWrite(std::string_view("hello")); }, 10, "hello^C "},
                      BreakCase{"NewLine", [] { ConNewLine(); }, 11, "^C "},
                      BreakCase{"Clear", [] { ConClear(); }, 1, "^C "}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
