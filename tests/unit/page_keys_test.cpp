// A web page's keyboard events as the PC sees them: the make code of the physical key for port
// 0x60, and the BIOS key a press types, for US and other layouts, the keypad with Num Lock on
// and off, Ctrl and AltGr combinations, and keys the PC does not have.
#include <gtest/gtest.h>

#include <string>

#include "platform/frontends/web/page_keys.h"

namespace {

using platform::kPageAlt;
using platform::kPageAltGraph;
using platform::kPageCtrl;
using platform::kPageMeta;
using platform::kPageShift;
using platform::MapPageKey;
using platform::PageKey;

PageKey Down(const std::string& code, const std::string& key, int modifiers = 0) {
  return MapPageKey(true, code, key, modifiers);
}

// Character byte and BIOS scan code of the key a press types.
void ExpectTypes(const PageKey& k, int ch, int scan) {
  ASSERT_TRUE(k.key.has_value());
  EXPECT_EQ(k.key->ch, ch);
  EXPECT_EQ(k.key->scan, scan);
  EXPECT_FALSE(k.key->ctrlBreak);
}

TEST(PageKeys, LettersAndDigitsTypeThemselvesWithTheirKeysMakeCode) {
  const PageKey a = Down("KeyA", "a");
  EXPECT_EQ(a.make, 0x1E);
  ExpectTypes(a, 'a', 0x1E);
  const PageKey shiftedK = Down("KeyK", "K", kPageShift);
  EXPECT_EQ(shiftedK.make, 0x25);
  ExpectTypes(shiftedK, 'K', 0x25);
  const PageKey nine = Down("Digit9", "9");
  EXPECT_EQ(nine.make, 0x0A);
  ExpectTypes(nine, '9', 0x0A);
  const PageKey space = Down("Space", " ");
  EXPECT_EQ(space.make, 0x39);
  ExpectTypes(space, ' ', 0x39);
}

TEST(PageKeys, ReleaseGivesTheMakeCodeAndTypesNothing) {
  const PageKey up = MapPageKey(false, "KeyA", "a", 0);
  EXPECT_EQ(up.make, 0x1E);
  EXPECT_FALSE(up.key.has_value());
  const PageKey esc = MapPageKey(false, "Escape", "Escape", 0);
  EXPECT_EQ(esc.make, 0x01);
  EXPECT_FALSE(esc.key.has_value());
}

TEST(PageKeys, NamedKeysAsTheBiosReportsThem) {
  const PageKey enter = Down("Enter", "Enter");
  EXPECT_EQ(enter.make, 0x1C);
  ExpectTypes(enter, 13, 0x1C);
  ExpectTypes(Down("Escape", "Escape"), 27, 0x01);
  ExpectTypes(Down("Backspace", "Backspace"), 8, 0x0E);
  ExpectTypes(Down("Tab", "Tab"), 9, 0x0F);
  const PageKey down = Down("ArrowDown", "ArrowDown");
  EXPECT_EQ(down.make, 0x50);
  ExpectTypes(down, 0, 80);
  ExpectTypes(Down("Home", "Home"), 0, 71);
  ExpectTypes(Down("End", "End"), 0, 79);
  ExpectTypes(Down("Insert", "Insert"), 0, 82);
  ExpectTypes(Down("Delete", "Delete"), 0, 83);
  ExpectTypes(Down("PageUp", "PageUp"), 0, 73);
  const PageKey f1 = Down("F1", "F1");
  EXPECT_EQ(f1.make, 0x3B);
  ExpectTypes(f1, 0, 0x3B);
  const PageKey f12 = Down("F12", "F12");
  EXPECT_EQ(f12.make, 0x58);
  ExpectTypes(f12, 0, 0x86);
}

TEST(PageKeys, CtrlArrowsAndCtrlLetters) {
  const PageKey left = Down("ArrowLeft", "ArrowLeft", kPageCtrl);
  EXPECT_EQ(left.make, 0x4B);
  ExpectTypes(left, 0, 115);
  ExpectTypes(Down("ArrowRight", "ArrowRight", kPageCtrl), 0, 116);
  ExpectTypes(Down("KeyA", "a", kPageCtrl), 1, 0x1E);
  ExpectTypes(Down("KeyZ", "z", kPageCtrl), 26, 0x2C);
}

TEST(PageKeys, CtrlCAndCtrlPauseActAsCtrlBreak) {
  for (const PageKey& k : {Down("KeyC", "c", kPageCtrl), Down("Pause", "Cancel", kPageCtrl)}) {
    ASSERT_TRUE(k.key.has_value());
    EXPECT_TRUE(k.key->ctrlBreak);
  }
  EXPECT_EQ(Down("Pause", "Cancel", kPageCtrl).make, 0x46);
  // Pause alone is no Ctrl-Break and types nothing.
  EXPECT_FALSE(Down("Pause", "Pause").key.has_value());
}

TEST(PageKeys, KeypadByMeaningWithItsOwnMakeCode) {
  // Num Lock on: a digit; off: the named key. Either way the keypad key's make code.
  const PageKey digit = Down("Numpad1", "1");
  EXPECT_EQ(digit.make, 0x4F);
  ExpectTypes(digit, '1', 0x02);
  const PageKey end = Down("Numpad1", "End");
  EXPECT_EQ(end.make, 0x4F);
  ExpectTypes(end, 0, 79);
  const PageKey ins = Down("Numpad0", "Insert");
  EXPECT_EQ(ins.make, 0x52);
  ExpectTypes(ins, 0, 82);
  const PageKey enter = Down("NumpadEnter", "Enter");
  EXPECT_EQ(enter.make, 0x1C);
  ExpectTypes(enter, 13, 0x1C);
}

TEST(PageKeys, CharactersOfOtherLayoutsTypeTheirCodePage437Byte) {
  // é on the key a US keyboard has 2 on: code page 437 0x82, entered without a scan code.
  const PageKey e = Down("Digit2", "\xC3\xA9");
  EXPECT_EQ(e.make, 0x03);
  ExpectTypes(e, 0x82, 0);
  // AltGr reports Ctrl and Alt as well on some systems; it still types.
  ExpectTypes(Down("KeyQ", "@", kPageCtrl | kPageAlt | kPageAltGraph), '@', 0x03);
  ExpectTypes(Down("Quote", "\xC3\xA4"), 0x84, 0);  // ä
}

TEST(PageKeys, WhatThePcCannotTypeGivesNoKey) {
  EXPECT_FALSE(Down("KeyE", "\xE2\x82\xAC", kPageAltGraph).key.has_value());  // € has no byte
  EXPECT_FALSE(Down("BracketLeft", "Dead").key.has_value());
  EXPECT_FALSE(Down("KeyX", "x", kPageAlt).key.has_value());
  EXPECT_FALSE(Down("KeyX", "x", kPageMeta).key.has_value());
  const PageKey shift = Down("ShiftLeft", "Shift", kPageShift);
  EXPECT_EQ(shift.make, 0x2A);
  EXPECT_FALSE(shift.key.has_value());
  const PageKey unknown = Down("Lang1", "HangulMode");
  EXPECT_EQ(unknown.make, 0);
  EXPECT_FALSE(unknown.key.has_value());
}

}  // namespace
