// The page's screen in words, read from appform's own screens as its menu and line editor draw
// them: the rows without the pictures, the menu's highlighted entry, the field's label and
// answer (also when keys typed ahead reached the field before its cursor was seen), and
// screens that have neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appform/lineedit.h"
#include "appform/main.h"
#include "appform/screens.h"
#include "platform/api.h"
#include "platform/frontends/headless/keyscript.h"
#include "platform/frontends/web/page_screen.h"
#include "support/machine_fixture.h"

namespace {

using platform::ScreenFocus;
using platform::ScreenReader;
using platform::ScreenWords;

// Reads the screen at every key wait, as the page does at its retraces; the cursor is noted
// from the wait numbered `noteFrom` on (keys before it reached the program unseen).
class ReadingHost : public testing_support::ScriptedHost {
 public:
  int noteFrom = 0;
  std::vector<ScreenWords> seen;
  platform::KeyWait OnKeyWait(platform::Machine& m) override {
    const platform::TextScreen screen = platform::ReadTextScreen(m);
    if (static_cast<int>(seen.size()) >= noteFrom) reader.NoteCursor(screen.cursorRow, screen.cursorCol);
    seen.push_back(reader.Read(screen));
    return ScriptedHost::OnKeyWait(m);
  }

 private:
  ScreenReader reader;
};

class PageScreen : public testing_support::MachineTest {
 protected:
  PageScreen() {
    machine.host = &reader;
    ConsoleInit();
  }
  void Type(const char* script) {
    for (const auto& k : platform::ParseKeyScript(script).keys) reader.keys.push_back(k.key);
  }
  ReadingHost reader;
};

bool HasPictureCharacters(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // U+2500..U+25A0 in UTF-8: E2 94 80 .. E2 96 A0.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const auto b0 = static_cast<unsigned char>(line[i]), b1 = static_cast<unsigned char>(line[i + 1]);
      if (b0 == 0xE2 && b1 >= 0x94 && b1 <= 0x96) return true;
    }
  }
  return false;
}

TEST_F(PageScreen, MenuNamesTheHighlightedEntryAsItMoves) {
  HideCursor();
  DrawMenuScreen();
  Type("<Down><Down><Down><Up><Enter>");
  RunMenu();
  std::vector<std::string> items;
  for (const ScreenWords& w : reader.seen) {
    EXPECT_EQ(w.focus, ScreenFocus::Menu);
    items.push_back(w.item);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"apply as artist", "apply as codah!", "quit applic gen",
                                             "apply as artist", "quit applic gen"}));
  // The rows hold the entries as text, and none of the title's block drawing.
  const ScreenWords& w = reader.seen.front();
  ASSERT_EQ(w.lines.size(), 25u);
  EXPECT_EQ(w.lines[10].substr(w.lines[10].find_first_not_of(' ')), "apply as artist");
  EXPECT_EQ(w.lines[12].substr(w.lines[12].find_first_not_of(' ')), "quit applic gen");
  EXPECT_FALSE(HasPictureCharacters(w.lines));
}

struct FieldCase {
  const char* name;
  int row;           // 1-based, as the form places field 1..11
  const char* keys;  // ends with Enter
  int noteFrom;      // the first key wait at which the cursor is seen
  const char* label;
  const char* answer;  // at the last key wait, before Enter
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class Field : public PageScreen, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(Field, LabelAndAnswer) {
  const FieldCase& c = GetParam();
  DrawCoderScreen();
  ConMoveTo(53, c.row);
  Type(c.keys);
  reader.noteFrom = c.noteFrom;
  EditLine(25);
  ASSERT_FALSE(reader.seen.empty());
  const ScreenWords& first = reader.seen.front();
  EXPECT_EQ(first.focus, ScreenFocus::Field);
  EXPECT_EQ(first.label, c.label);
  EXPECT_EQ(first.answer, "");
  const ScreenWords& last = reader.seen.back();
  EXPECT_EQ(last.focus, ScreenFocus::Field);
  EXPECT_EQ(last.label, c.label);
  EXPECT_EQ(last.answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Field,
    ::testing::Values(FieldCase{"Alias", 10, "kestrel<Enter>", 0, "alias", "kestrel"},
                      // The cursor moved back into the answer: the answer still begins where
                      // the field does.
                      FieldCase{"EditedInTheMiddle", 10, "kesrel<Left><Left><Left>t<Home><Enter>", 0, "alias", "kestrel"},
                      FieldCase{"BlanksInTheAnswer", 11, "a b  c<Enter>", 0, "abbrev", "a b  c"},
                      FieldCase{"LabelWithASign", 16, "555<Enter>", 0, "+ph num", "555"},
                      FieldCase{"LabelOfThreeWords", 21, "C++<Enter>", 0, "best language [1]", "C++"},
                      // Four keys reached the field before its cursor was seen at its fourth
                      // column.
                      FieldCase{"TypedAhead", 10, "kestrel<Enter>", 4, "alias", "kestrel"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(PageScreen, ScreensWithNeitherMenuNorFieldOnlyHaveTheirRows) {
  // The last screen: lines of text in several columns and colours, and no cursor.
  HideCursor();
  DrawFinalScreen();
  ScreenReader r;
  ScreenWords w = r.Read(platform::ReadTextScreen(machine));
  EXPECT_EQ(w.focus, ScreenFocus::None);
  bool thanks = false;
  for (const std::string& line : w.lines) thanks = thanks || line.find("thanks for applying") != std::string::npos;
  EXPECT_TRUE(thanks);
  EXPECT_FALSE(HasPictureCharacters(w.lines));

  // A blank screen with the cursor showing has no field.
  ConClear();
  UnderlineCursor();
  w = r.Read(platform::ReadTextScreen(machine));
  EXPECT_EQ(w.focus, ScreenFocus::None);
  EXPECT_EQ(w.lines, std::vector<std::string>(25, ""));

  // The 256-colour mode has no text at all.
  SetVideoMode(0x13);
  w = r.Read(platform::ReadTextScreen(machine));
  EXPECT_TRUE(w.lines.empty());
  EXPECT_EQ(w.focus, ScreenFocus::None);
}

}  // namespace
