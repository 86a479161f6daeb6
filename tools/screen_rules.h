// What appform relies on in its four screens, checked wherever the art is made or converted:
// sizes, the characters and attributes allowed, and the texts and blank cells that the menu and
// the form write into or beside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen_rules {

enum class Screen { Menu, Artist, Coder, Final };

struct Size {
  int width, height;
};
Size SizeOf(Screen s);
std::string_view NameOf(Screen s);  // "menu", "artist", "coder", "final"

// A screen's cells, rows from the top, two bytes a cell (character, attribute).
struct Art {
  int width = 0;
  int height = 0;
  const std::uint8_t* cells = nullptr;
  std::uint8_t Char(int col, int row) const { return cells[((row - 1) * width + (col - 1)) * 2]; }  // 1-based
  std::uint8_t Attr(int col, int row) const { return cells[((row - 1) * width + (col - 1)) * 2 + 1]; }
};

// Printable codes 32..127, and the shade, block and half-block characters of code page 437.
bool AllowedChar(std::uint8_t c);

// The menu texts at column 62 of rows 11..13.
inline constexpr std::string_view kMenuItems[3] = {"apply as artist", "apply as codah!", "quit applic gen"};
inline constexpr int kMenuColumn = 62;
inline constexpr int kMenuFirstRow = 11;
inline constexpr std::uint8_t kMenuAttr = 0x08;

// The form's labels: the row, and the text on the artist and coder screens. Each ends in
// column 50; columns 51 onwards of these rows are blank.
struct Label {
  int row;
  std::string_view artist;
  std::string_view coder;
};
inline constexpr Label kLabels[11] = {
    {10, "alias", "alias"},
    {11, "abbrev", "abbrev"},
    {12, "first real", "first real"},
    {13, "voice num", "voice num"},
    {14, "age", "age"},
    {15, "board", "board"},
    {16, "+ph num", "+ph num"},
    {19, "years bBSing", "years bBSing"},
    {20, "years drawing", "years coding"},
    {21, "style of art eg.", "best language [1]"},
    {22, "logos, comics", "best language [2]"},
};
inline constexpr int kLabelEndColumn = 50;
// The attribute of each cell of a label: the first letter of each blank-separated word bright
// white, every other character (signs, digits, brackets and the blanks between words) light
// grey; "+ph" brightens its p, "[1]" nothing.
std::vector<std::uint8_t> LabelAttrs(std::string_view label);

// The final screen: the notice on rows 2..4 between columns 20 and 59 in light grey, the
// signature word at row 17, columns 69..73 in dark grey, and row 21 blank from column 56,
// where the program writes its enter prompt from column 62.
inline constexpr int kNoticeFirstRow = 2;
inline constexpr int kNoticeLastRow = 4;
inline constexpr int kNoticeFirstCol = 20;
inline constexpr int kNoticeLastCol = 59;
inline constexpr std::uint8_t kNoticeAttr = 0x07;
inline constexpr int kSignatureRow = 17;
inline constexpr int kSignatureFirstCol = 69;
inline constexpr int kSignatureLastCol = 73;
inline constexpr std::uint8_t kSignatureAttr = 0x08;
inline constexpr int kPromptRow = 21;
inline constexpr int kPromptFirstBlankCol = 56;

// Every rule one screen breaks, one line each; empty when it keeps them all. The artist and
// coder screens are also compared with each other by CheckFormPair.
std::vector<std::string> CheckScreen(Screen s, const Art& art);
std::vector<std::string> CheckFormPair(const Art& artist, const Art& coder);

}  // namespace screen_rules
