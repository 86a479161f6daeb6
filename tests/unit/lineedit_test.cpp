// The line editor: every key, both modes, the limit, word jumps, the redraw and the cursor
// shapes it leaves behind.
#include <gtest/gtest.h>

#include "appform/lineedit.h"
#include "platform/api.h"
#include "platform/frontends/headless/keyscript.h"
#include "support/machine_fixture.h"

namespace {

// One row of the Table test. The cells in shown tell apart two things: '.' marks a cell the editor
// never wrote, and ' ' marks a cell it blanked. For example, "BackspaceWipesLastByte" shows "ab
// ..": the wiped 'c' became a blank, and so did the cell after the text.
struct EditCase {
  const char* name;
  std::uint8_t maxLen;
  std::string keys;     // key script; "\xc3\xa9" types code page 437 byte 0x82
  std::string result;   // returned text
  std::string shown;    // the field on screen from the entry column, maxLen + 1 cells
  // This is 53 plus the cursor's index in the text. In "InsertAtStart", "bc" is typed, Home goes
  // to index 0, and 'a' leaves the cursor at index 1, which is column 54.
  int cursorCol;        // cursor column at return (entry column 53)
};
// GoogleTest prints a parameter with this function, so a failing case shows its name instead of
// the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Edit : public testing_support::MachineTest, public ::testing::WithParamInterface<EditCase> {
 protected:
  // The keys are queued on the host before EditLine runs, and EditLine then reads them one by one.
  // A failed ASSERT here only returns from this helper, so the test body still runs.
  void Type(const std::string& script) {
    const auto parsed = platform::ParseKeyScript(script);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    for (const auto& k : parsed.keys) host.keys.push_back(k.key);
  }
};

TEST_P(Edit, Table) {
  const EditCase& c = GetParam();
  ConsoleInit();
  // The field area shows dots before the edit so that untouched cells are told from blanks.
  for (int col = 53; col <= 80; ++col) {
    ConMoveTo(col, 10);
    ConWrite(static_cast<std::uint8_t>('.'));
  }
  // The dot loop moved the cursor, so it is put back at the entry column. EditLine starts there,
  // and both cursorCol and shown are measured from it.
  ConMoveTo(53, 10);
  Type(c.keys);
  const ShortStr<79> result = EditLine(c.maxLen);
  EXPECT_EQ(result.View(), c.result);
  // Enter or Esc ends the edit, and every case ends with one of them. Leftover keys would mean the
  // editor returned before reaching that key.
  EXPECT_TRUE(host.keys.empty()) << "keys left over";
  std::string shown;
  // This reads back shown.size() cells from column 53, which is maxLen + 1 cells by the table's
  // convention.
  for (std::size_t i = 0; i < c.shown.size(); ++i) shown += static_cast<char>(CharAt(53 + static_cast<int>(i), 10));
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(ConColumn(), c.cursorCol);
  EXPECT_EQ(ConRow(), 10);
  EXPECT_EQ(CurrentAttr(), 0x0F);
  // The underline cursor is what the editor always leaves behind.
  EXPECT_EQ(machine.bios.cursorType, 0x0607);
}

// Worked limits from the table. In "InsertRefusedWhenFull" (maxLen 3), "abc" fills the field, so
// the x after Home and the y after End are both dropped and the cursor ends at 56. In
// "OverwriteFullTextToItsEnd", xyz overwrites abc and the w at the end is refused. With maxLen 0,
// every key is dropped. The lambda turns each case's name into the test name, so names must be
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, Edit,
    ::testing::Values(
        EditCase{"EnterFirst", 5, "<Enter>", "", " .....", 53},
        EditCase{"Typed", 5, "abc<Enter>", "abc", "abc ..", 56},
        EditCase{"InsertAtStart", 5, "bc<Home>a<Enter>", "abc", "abc ..", 54},
        EditCase{"InsertInMiddle", 5, "ac<Left>b<Enter>", "abc", "abc ..", 55},
        EditCase{"InsertRefusedWhenFull", 3, "abc<Home>x<End>y<Enter>", "abc", "abc.", 56},
        EditCase{"OverwriteStart", 5, "abc<Home><Ins>x<Enter>", "xbc", "xbc ..", 54},
        EditCase{"OverwriteAppendsAtEnd", 5, "ab<Ins>cd<Enter>", "abcd", "abcd .", 57},
        EditCase{"OverwriteFullTextToItsEnd", 3, "abc<Home><Ins>xyzw<Enter>", "xyz", "xyz.", 56},
        EditCase{"InsTwiceIsInsertAgain", 5, "ac<Left><Ins><Ins>b<Enter>", "abc", "abc ..", 55},
        EditCase{"EndAndHome", 5, "abc<Home><End>d<Enter>", "abcd", "abcd .", 57},
        EditCase{"LeftAtStartRightAtEnd", 5, "<Left>a<Right><Right>b<Enter>", "ab", "ab ...", 55},
        EditCase{"BackspaceWipesLastByte", 5, "abc<Bksp><Enter>", "ab", "ab  ..", 55},
        EditCase{"BackspaceInMiddle", 5, "abc<Left><Bksp><Enter>", "ac", "ac  ..", 54},
        EditCase{"BackspaceAtStart", 5, "ab<Home><Bksp><Enter>", "ab", "ab ...", 53},
        EditCase{"DelUnderCursor", 5, "abc<Home><Del><Enter>", "bc", "bc  ..", 53},
        EditCase{"DelAtEnd", 5, "abc<Del><Enter>", "abc", "abc ..", 56},
        EditCase{"NoBlankBehindFullText", 3, "abc<Enter>", "abc", "abc.", 56},
        EditCase{"RoomAgainAfterDel", 3, "abc<Home><Del>x<Enter>", "xbc", "xbc.", 54},
        EditCase{"EscapeReturnsEmptyTextStaysShown", 5, "abc<Esc>", "", "abc ..", 56},
        EditCase{"EscapeInOverwriteLeavesUnderline", 5, "a<Ins>b<Esc>", "", "ab ...", 55},
        EditCase{"MaxLenZero", 0, "abc<Enter>", "", ".", 53},
        EditCase{"CtrlAStored", 5, "<C-a>b<Enter>", "\x01"
                                                          "b",
                 "\x01"
                 "b ...",
                 55},
        EditCase{"TabAndCtrlEnterIgnored", 5, "a<Tab><C-j>b<Enter>", "ab", "ab ...", 55},
        EditCase{"Byte127Stored", 5, "a\x7f<Enter>", "a\x7f", "a\x7f ...", 55},
        EditCase{"UnknownExtendedKeysIgnored", 5, "a<Up><Down><PgUp><F1>b<Enter>", "ab", "ab ...", 55},
        EditCase{"CtrlLeftWords", 9, "ab cd<C-Left>x<C-Left><C-Left>y<Enter>", "yab xcd", "yab xcd ..", 54},
        EditCase{"CtrlRightWords", 9, "ab cd<Home><C-Right>x<C-Right>y<Enter>", "ab xcdy", "ab xcdy ..", 60},
        EditCase{"CtrlRightAfterFullStop", 5, "a.b<Home><C-Right>x<Enter>", "a.xb", "a.xb .", 56},
        EditCase{"HighByteIsNoSeparator", 6, "ab\xc3\xa9" "cd<Home><C-Right>x<Enter>", "ab\x82" "cdx", "ab\x82" "cdx.", 59},
        EditCase{"CtrlLeftOverHighByte", 6, "ab\xc3\xa9" "cd<C-Left>x<Enter>", "xab\x82" "cd", "xab\x82" "cd", 54},
        EditCase{"CtrlJumpsAtTheEnds", 5, "ab<C-Right><Home><C-Left>x<Enter>", "xab", "xab ..", 54}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

using CursorShapes = testing_support::MachineTest;

TEST_F(CursorShapes, ThroughTheBiosCall) {
  // The set function, the expected BIOS cursor-type word, and the CRTC cursor start and end
  // registers 0x0A and 0x0B. The register values are not the word's two bytes: 0x0607 goes with
  // 0x0D and 0x0E.
  struct Shape {
    void (*set)();
    std::uint16_t type;
    std::uint8_t crtcStart, crtcEnd;
  };
  // Each shape is checked right after its own call, so the three run in sequence on one machine
  // without interfering.
  for (const Shape& s : {Shape{HideCursor, 0x2607, 0x26, 0x07}, Shape{UnderlineCursor, 0x0607, 0x0D, 0x0E},
                         Shape{BlockCursor, 0x0007, 0x00, 0x0F}}) {
    s.set();
    EXPECT_EQ(machine.bios.cursorType, s.type);
    EXPECT_EQ(machine.adapter.crtc.reg[0x0A], s.crtcStart);
    EXPECT_EQ(machine.adapter.crtc.reg[0x0B], s.crtcEnd);
  }
}

}  // namespace
