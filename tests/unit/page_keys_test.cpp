// A web page's keyboard events as the PC sees them: the make code of the physical key for port
// 0x60, and the BIOS key a press types, for US and other layouts, the keypad with Num Lock on
// and off, Ctrl and AltGr combinations, and keys the PC does not have; which keys the page
// leaves to the browser or keeps for itself; and text that arrives as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/frontends/web/page_keys.h"

namespace {

using platform::kPageAlt;
using platform::kPageAltGraph;
using platform::kPageCtrl;
using platform::kPageMeta;
using platform::kPageShift;
using platform::ClassifyPageKey;
using platform::MapPageKey;
using platform::PageKey;
using platform::PageKeyUse;
using platform::PageKeysForText;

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

struct UseCase {
  const char* code;
  const char* key;
  int modifiers;
  PageKeyUse use;
};

TEST(PageKeys, WhichKeysThePageLeavesToTheBrowser) {
  const UseCase cases[] = {
      // The browser's: focus, reload, full screen, developer tools, address bar, find.
      {"Tab", "Tab", 0, PageKeyUse::Browser},
      {"Tab", "Tab", kPageShift, PageKeyUse::Browser},
      {"F5", "F5", 0, PageKeyUse::Browser},
      {"F11", "F11", 0, PageKeyUse::Browser},
      {"F12", "F12", 0, PageKeyUse::Browser},
      {"F1", "F1", 0, PageKeyUse::Browser},
      {"KeyR", "r", kPageCtrl, PageKeyUse::Browser},
      {"KeyL", "l", kPageCtrl, PageKeyUse::Browser},
      {"KeyF", "f", kPageCtrl, PageKeyUse::Browser},
      {"KeyI", "I", kPageCtrl | kPageShift, PageKeyUse::Browser},
      {"KeyC", "C", kPageCtrl | kPageShift, PageKeyUse::Browser},
      {"Digit1", "1", kPageCtrl, PageKeyUse::Browser},
      {"ArrowLeft", "ArrowLeft", kPageAlt, PageKeyUse::Browser},
      {"KeyD", "d", kPageAlt, PageKeyUse::Browser},
      {"KeyV", "v", kPageMeta, PageKeyUse::Browser},
      {"", "Unidentified", 0, PageKeyUse::Browser},  // a phone keyboard's key: its text comes as text
      // The PC's.
      {"KeyA", "a", 0, PageKeyUse::Pc},
      {"Enter", "Enter", 0, PageKeyUse::Pc},
      {"Escape", "Escape", 0, PageKeyUse::Pc},
      {"ArrowUp", "ArrowUp", 0, PageKeyUse::Pc},
      {"Backspace", "Backspace", 0, PageKeyUse::Pc},
      {"ArrowLeft", "ArrowLeft", kPageCtrl, PageKeyUse::Pc},
      {"Numpad6", "ArrowRight", kPageCtrl, PageKeyUse::Pc},
      {"KeyC", "c", kPageCtrl, PageKeyUse::Pc},       // Ctrl-Break
      {"Pause", "Cancel", kPageCtrl, PageKeyUse::Pc},  // Ctrl-Break
      {"KeyA", "a", kPageCtrl, PageKeyUse::Pc},        // byte 1, which a form field takes
      {"ControlLeft", "Control", kPageCtrl, PageKeyUse::Pc},
      {"AltLeft", "Alt", kPageAlt, PageKeyUse::Pc},
      {"KeyQ", "@", kPageCtrl | kPageAlt | kPageAltGraph, PageKeyUse::Pc},
      // The page's own.
      {"Enter", "Enter", kPageAlt, PageKeyUse::FullScreen},
      {"NumpadEnter", "Enter", kPageAlt, PageKeyUse::FullScreen},
      {"F5", "F5", kPageCtrl, PageKeyUse::Screenshot},
      {"Pause", "Pause", 0, PageKeyUse::Pause},
      {"Pause", "Pause", kPageAlt, PageKeyUse::Pause},
  };
  for (const UseCase& c : cases) {
    EXPECT_EQ(ClassifyPageKey(c.code, c.key, c.modifiers), c.use) << c.code << " " << c.key << " " << c.modifiers;
  }
}

TEST(PageKeys, TextTypesEachCharacterOnItsKey) {
  // "Ké!", a line break, a tab, the euro sign (no code page 437 byte), "x": K with its make
  // code, é as its code page 437 byte without a scan code, ! on the 1 key, Enter; the tab and
  // the euro sign type nothing.
  const std::vector<PageKey> keys = PageKeysForText("K\xC3\xA9!\r\n\t\xE2\x82\xACx\n");
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].make, 0x25);
  ExpectTypes(keys[0], 'K', 0x25);
  ExpectTypes(keys[1], 0x82, 0);
  EXPECT_EQ(keys[2].make, 0x02);
  ExpectTypes(keys[2], '!', 0x02);
  EXPECT_EQ(keys[3].make, 0x1C);
  ExpectTypes(keys[3], 13, 0x1C);
  ExpectTypes(keys[4], 'x', 0x2D);
  ExpectTypes(keys[5], 13, 0x1C);
  // A broken UTF-8 sequence types nothing of its own and loses nothing after it.
  const std::vector<PageKey> broken = PageKeysForText("a\xC3(b");
  ASSERT_EQ(broken.size(), 3u);
  ExpectTypes(broken[1], '(', 0x0A);
}

}  // namespace
