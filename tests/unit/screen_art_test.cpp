// The four screens as the program carries them: the texts and blank cells the menu and the
// form rely on, the characters and attributes allowed, and drawing them into text memory.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "appform/main.h"
#include "appform/screen_art.h"
#include "appform/screens.h"
#include "platform/api.h"
#include "support/machine_fixture.h"

namespace {

// One of the four tables, read by 1-based column and row.
struct Art {
  // Shown by PrintTo and used as the test-instance suffix, so a failure names the screen rather
  // than its bytes.
  const char* name;
  // Two bytes per cell, character then attribute, in rows of `width` cells from the top-left.
  const std::uint8_t* cells;
  int width, height;
  // Called by the drawing test to put this table into text memory.
  void (*draw)();
  // Reads byte ((row-1)*width + col-1)*2: in the 76-wide menu, column 1 of row 2 is byte 152 and
  // its attribute byte 153. Nothing checks the bounds, so col and row must stay within 1..width
  // and 1..height.
  std::uint8_t Char(int col, int row) const { return cells[((row - 1) * width + col - 1) * 2]; }
  std::uint8_t Attr(int col, int row) const { return cells[((row - 1) * width + col - 1) * 2 + 1]; }
  // Reads `count` consecutive cells from col; the index runs on linearly, so a run past the row's
  // end would continue at the start of the next row.
  std::string Text(int col, int row, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(Char(col + i, row));
    return s;
  }
};
void PrintTo(const Art& a, std::ostream* os) { *os << a.name; }

// These sizes must match the real tables, because Char and Attr index with them unchecked.
const Art kMenu{"Menu", MenuArt.data(), 76, 20, DrawMenuScreen};
const Art kArtist{"Artist", ArtistArt.data(), 78, 22, DrawArtistScreen};
const Art kCoder{"Coder", CoderArt.data(), 78, 22, DrawCoderScreen};
const Art kFinal{"Final", FinalArt.data(), 79, 24, DrawFinalScreen};

// Accepts codes 32 to 127 and the nine listed shade, block and square codes; every other code
// fails the screen test.
bool Allowed(std::uint8_t c) {
  if (c >= 32 && c <= 127) return true;
  for (std::uint8_t d : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE}) {
    if (c == d) return true;
  }
  return false;
}

// A blank that shows nothing: character 32 on a black background.
bool PlainBlank(const Art& a, int col, int row) { return a.Char(col, row) == ' ' && (a.Attr(col, row) & 0xF0) == 0; }

// ---- Every screen ----------------------------------------------------------------------------

class EveryScreen : public testing_support::MachineTest, public ::testing::WithParamInterface<Art> {};

// Checks every cell: the character must pass Allowed and attribute bit 0x80 must be clear.
TEST_P(EveryScreen, OnlyTextAndShadeOrBlockCharactersAndNoBlink) {
  const Art& a = GetParam();
  for (int row = 1; row <= a.height; ++row) {
    for (int col = 1; col <= a.width; ++col) {
      EXPECT_TRUE(Allowed(a.Char(col, row))) << "character " << int(a.Char(col, row)) << " at " << col << "," << row;
      EXPECT_EQ(a.Attr(col, row) & 0x80, 0) << "blink at " << col << "," << row;
    }
  }
}

// DrawArt copies the table to B800 from the top-left corner, whatever TextSegment says, and
// changes nothing else: cells beside and below, the cursor, the console attribute.
TEST_P(EveryScreen, DrawingCopiesTheTableAndLeavesEverythingElse) {
  const Art& a = GetParam();
  // Starts the console from its initial state so the cursor and colour checks below begin from
  // known values.
  ConsoleInit();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Fills all 80x25 cells with a letter pattern and attribute 0x1E at offset (row-1)*160 +
      // (col-1)*2, so column 1 of row 2 is offset 160; any cell the drawing does not touch keeps
      // this pattern.
      TextMem(0xB800).Write8(static_cast<std::uint16_t>((row - 1) * 160 + (col - 1) * 2), static_cast<std::uint8_t>('a' + (col + row) % 26));
      TextMem(0xB800).Write8(static_cast<std::uint16_t>((row - 1) * 160 + (col - 1) * 2 + 1), 0x1E);
    }
  }
  // Cursor and colours are set to distinctive values so the test can tell whether drawing altered
  // them.
  ConMoveTo(7, 23);
  ConSetFore(0x0C);
  ConSetBack(0x02);
  // Taken after the colours are set, so it holds the attribute they produce.
  const std::uint8_t attrBefore = CurrentAttr();
  TextSegment = 0xB000;  // a monochrome start: the pictures still go to B800
  a.draw();
  // Put back right after the draw, so nothing later runs with the monochrome value.
  TextSegment = 0xB800;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Cells inside the table's width and height must equal the table; all others must still show
      // the pattern.
      if (col <= a.width && row <= a.height) {
        ASSERT_EQ(CharAt(col, row), a.Char(col, row)) << col << "," << row;
        ASSERT_EQ(AttrAt(col, row), a.Attr(col, row)) << col << "," << row;
      } else {
        ASSERT_EQ(CharAt(col, row), static_cast<std::uint8_t>('a' + (col + row) % 26)) << col << "," << row;
        ASSERT_EQ(AttrAt(col, row), 0x1E) << col << "," << row;
      }
    }
  }
  EXPECT_EQ(ConColumn(), 7);
  EXPECT_EQ(ConRow(), 23);
  EXPECT_EQ(CurrentAttr(), attrBefore);
}

// Each instance is named after its Art, e.g. the suffix Menu or Final.
INSTANTIATE_TEST_SUITE_P(Table, EveryScreen, ::testing::Values(kMenu, kArtist, kCoder, kFinal),
                         [](const ::testing::TestParamInfo<Art>& info) { return std::string(info.param.name); });

// ---- The title screen ------------------------------------------------------------------------

struct MenuItemCase {
  int row;
  std::string_view text;
};

TEST(MenuArt, CarriesTheItemsInDarkGreyAtColumn62) {
  // MenuItems is read at row - 10, so rows 11 to 13 check items 1 to 3.
  const MenuItemCase items[] = {{11, "apply as artist"}, {12, "apply as codah!"}, {13, "quit applic gen"}};
  for (const auto& item : items) {
    EXPECT_EQ(kMenu.Text(62, item.row, 15), item.text) << "row " << item.row;
    // the same texts that the menu writes over them
    EXPECT_EQ(MenuItems[item.row - 10].View(), item.text);
    // Attribute 0x08 is dark grey on a black background.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(kMenu.Attr(62 + i, item.row), 0x08) << "row " << item.row << " column " << 62 + i;
  }
}

TEST(MenuArt, DrawingOfBlocksAndShadesKeepsToColumns3To60) {
  for (int row = 1; row <= kMenu.height; ++row) {
    // Columns 1 and 2 must be blank on every row, so the drawing starts at column 3.
    EXPECT_TRUE(PlainBlank(kMenu, 1, row) && PlainBlank(kMenu, 2, row)) << "row " << row;
    for (int col = 3; col <= 60; ++col) {
      const unsigned ch = kMenu.Char(col, row);
      EXPECT_TRUE(ch == ' ' || (ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF) || ch == 0xFE)
          << "character " << ch << " at row " << row << " column " << col;
    }
    for (int col = 61; col <= kMenu.width; ++col) {
      // Skips the 3-row by 15-column block at columns 62 to 76 that holds the item texts.
      if (row >= 11 && row <= 13 && col >= 62 && col <= 76) continue;  // the menu texts
      EXPECT_TRUE(PlainBlank(kMenu, col, row)) << "row " << row << " column " << col;
    }
  }
}

// ---- The two form screens ----------------------------------------------------------------------

struct LabelCase {
  int row;
  std::string_view artist;
  std::string_view coder;
  // 'X' under each letter in bright white: the first letter of each word
  std::string_view artistBright;
  std::string_view coderBright;
};
// Labels a failing parameter by its row alone.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << "row " << c.row; }

const LabelCase kLabels[] = {
    {10, "alias", "alias", "X    ", "X    "},
    {11, "abbrev", "abbrev", "X     ", "X     "},
    {12, "first real", "first real", "X     X   ", "X     X   "},
    {13, "voice num", "voice num", "X     X  ", "X     X  "},
    {14, "age", "age", "X  ", "X  "},
    {15, "board", "board", "X    ", "X    "},
    {16, "+ph num", "+ph num", " X  X  ", " X  X  "},
    {19, "years bBSing", "years bBSing", "X     X     ", "X     X     "},
    {20, "years drawing", "years coding", "X     X      ", "X     X     "},
    {21, "style of art eg.", "best language [1]", "X     X  X   X  ", "X    X           "},
    {22, "logos, comics", "best language [2]", "X      X     ", "X    X           "},
};

class FormLabel : public ::testing::TestWithParam<LabelCase> {};

void ExpectLabel(const Art& a, int row, std::string_view label, std::string_view bright) {
  ASSERT_EQ(label.size(), bright.size()) << "row " << row;
  // Right-aligned so the last letter lands on column 50: "alias" has 5 letters and starts at
  // column 46.
  const int first = 51 - static_cast<int>(label.size());
  EXPECT_EQ(a.Text(first, row, static_cast<int>(label.size())), label) << a.name << " row " << row;
  // A space before the label shows it is not the tail of a longer word.
  EXPECT_EQ(a.Char(first - 1, row), ' ') << a.name << " row " << row << ": the label does not end in column 50";
  for (std::size_t i = 0; i < label.size(); ++i) {
    EXPECT_EQ(a.Attr(first + static_cast<int>(i), row), bright[i] == 'X' ? 0x0F : 0x07)
        << a.name << " row " << row << " '" << label[i] << "' at column " << first + static_cast<int>(i);
  }
  // Everything right of column 50 must be blank on black, including the last column.
  for (int col = 51; col <= a.width; ++col) {
    EXPECT_TRUE(PlainBlank(a, col, row)) << a.name << " row " << row << " column " << col;
  }
}

TEST_P(FormLabel, RightAlignedToColumn50WithTheFirstLetterOfEachWordBright) {
  ExpectLabel(kArtist, GetParam().row, GetParam().artist, GetParam().artistBright);
  ExpectLabel(kCoder, GetParam().row, GetParam().coder, GetParam().coderBright);
}

INSTANTIATE_TEST_SUITE_P(Table, FormLabel, ::testing::ValuesIn(kLabels),
                         [](const ::testing::TestParamInfo<LabelCase>& info) { return "Row" + std::to_string(info.param.row); });

// Every differing cell must fall in rows 20 to 22, columns 33 to 50, where the label column ends;
// the final check makes sure the two screens are not identical.
TEST(FormArt, ArtistAndCoderDifferOnlyInTheLabelsOfRows20To22) {
  int differing = 0;
  for (int row = 1; row <= 22; ++row) {
    for (int col = 1; col <= 78; ++col) {
      if (kArtist.Char(col, row) == kCoder.Char(col, row) && kArtist.Attr(col, row) == kCoder.Attr(col, row)) continue;
      ++differing;
      EXPECT_TRUE(row >= 20 && row <= 22 && col >= 33 && col <= 50) << "column " << col << ", row " << row;
    }
  }
  EXPECT_GT(differing, 0);
}

TEST(FormArt, BannerStandsMostlyOnLightGrey) {
  for (const Art* a : {&kArtist, &kCoder}) {
    int grey = 0;
    for (int row = 1; row <= 9; ++row) {
      // Bits 0x70 are the background colour; all three set means a light grey background.
      for (int col = 1; col <= 78; ++col) grey += (a->Attr(col, row) & 0x70) == 0x70;
    }
    // More than half of the 9 x 78 = 702 banner cells, so at least 352 must be light grey.
    EXPECT_GT(grey * 2, 9 * 78) << a->name;
  }
}

// ---- The closing screen ------------------------------------------------------------------------

TEST(FinalArt, NoticeIsLightGreyTextOnRows2To4BetweenColumns20And59) {
  for (int row = 2; row <= 4; ++row) {
    int visible = 0;
    for (int col = 20; col <= 59; ++col) {
      // Every cell of the 40 columns must be light grey on black and printable ASCII.
      EXPECT_EQ(kFinal.Attr(col, row), 0x07) << "column " << col << ", row " << row;
      EXPECT_TRUE(kFinal.Char(col, row) >= 32 && kFinal.Char(col, row) < 127) << "column " << col << ", row " << row;
      visible += kFinal.Char(col, row) != ' ';
    }
    // At least 11 non-space characters per row, so an all-blank row fails.
    EXPECT_GT(visible, 10) << "row " << row;
  }
}

struct NameCase {
  int row;
  std::string_view name;
};

TEST(FinalArt, NoticeNamesTheBoardsAndTheThreeArtists) {
  const NameCase names[] = {{2, "nullmarsh"}, {3, "ashen quay"}, {4, "ossery"}, {4, "drevik"}, {4, "mothlyn"}};
  // Searches only the 40 columns from 20 to 59 of the given row.
  for (const auto& n : names) EXPECT_NE(kFinal.Text(20, n.row, 40).find(n.name), std::string::npos) << n.name;
}

TEST(FinalArt, SignatureIsFiveDarkGreyCharactersAtRow17Column69) {
  for (int col = 69; col <= 73; ++col) {
    // Each of columns 69 to 73 must hold a visible printable character in dark grey.
    EXPECT_GT(kFinal.Char(col, 17), ' ') << "column " << col;
    EXPECT_LT(kFinal.Char(col, 17), 127) << "column " << col;
    EXPECT_EQ(kFinal.Attr(col, 17), 0x08) << "column " << col;
  }
  // The neighbours must not be visible printable characters, so the word is exactly five long.
  for (int col : {68, 74}) {
    const std::uint8_t c = kFinal.Char(col, 17);
    EXPECT_FALSE(c > ' ' && c < 127) << "the word runs on into column " << col;
  }
}

TEST(FinalArt, Row21IsBlankFromColumn56ForTheEnterPrompt) {
  // Columns 56 to 79 of row 21 must be blank on black.
  for (int col = 56; col <= 79; ++col) EXPECT_TRUE(PlainBlank(kFinal, col, 21)) << "column " << col;
}

}  // namespace
