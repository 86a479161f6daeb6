/*
 * Checks a screen held as character/attribute byte pairs against the rules for its kind.
 * CheckScreen first compares the size, then scans every cell for an allowed character and a clear
 * blink bit, stopping at the first such fault. Only then does it run the menu, form or final
 * checks, which append a message for each rule broken. CheckFormPair is called separately to
 * compare the artist and coder screens cell by cell. At and Hex shape every message.
 */
#include "tools/screen_rules.h"

#include <algorithm>
#include <cstdio>

namespace screen_rules {

namespace {

std::string At(int col, int row) { return "column " + std::to_string(col) + ", row " + std::to_string(row); }

// A value up to 0xFF prints as four characters, which fits the buffer with its terminator.
std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// Plain blank: a space on a black background; the foreground may be anything.
bool Blank(const Art& a, int col, int row) { return a.Char(col, row) == ' ' && (a.Attr(col, row) & 0x70) == 0; }

// `text` at (col, row) with attribute `attr` for every cell, or the attributes of `attrs`.
void ExpectText(const Art& a, int col, int row, std::string_view text, const std::vector<std::uint8_t>& attrs,
                const std::string& what, std::vector<std::string>& out) {
  // Stops at the first wrong cell, so each text yields at most one message; attrs must be at least
  // as long as text.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (a.Char(c, row) != static_cast<std::uint8_t>(text[i]) || a.Attr(c, row) != attrs[i]) {
      out.push_back(what + ": expected '" + std::string(1, text[i]) + "' in " + Hex(attrs[i]) + " at " + At(c, row) +
                    ", found " + Hex(a.Char(c, row)) + " in " + Hex(a.Attr(c, row)));
      return;
    }
  }
}

void CheckForm(Screen s, const Art& a, std::vector<std::string>& out) {
  for (const Label& l : kLabels) {
    const std::string_view text = s == Screen::Artist ? l.artist : l.coder;
    // Labels are right-aligned to end in column 50: "age" starts at column 48.
    const int first = kLabelEndColumn - static_cast<int>(text.size()) + 1;
    ExpectText(a, first, l.row, text, LabelAttrs(text), "label \"" + std::string(text) + "\"", out);
    // Only the character of the cell before the label is checked, not its attribute.
    if (a.Char(first - 1, l.row) != ' ') {
      out.push_back("label \"" + std::string(text) + "\": the cell before it, " + At(first - 1, l.row) + ", is not blank");
    }
    for (int col = kLabelEndColumn + 1; col <= a.width; ++col) {
      if (!Blank(a, col, l.row)) {
        out.push_back("label row " + std::to_string(l.row) + ": " + At(col, l.row) + " is not a plain blank");
        // One message per label row, for the first cell that is not blank.
        break;
      }
    }
  }
  // The banner of rows 1..9 stands mostly on light grey.
  int grey = 0;
  for (int row = 1; row <= 9; ++row) {
    for (int col = 1; col <= a.width; ++col) grey += (a.Attr(col, row) & 0x70) == 0x70;
  }
  // More than half the banner cells need background 7: with width 78 that is at least 352 of 702.
  if (grey * 2 <= 9 * a.width) out.push_back("the banner of rows 1..9 is not mostly on a light-grey background");
}

void CheckFinal(const Art& a, std::vector<std::string>& out) {
  for (int row = kNoticeFirstRow; row <= kNoticeLastRow; ++row) {
    bool text = false;
    for (int col = kNoticeFirstCol; col <= kNoticeLastCol; ++col) {
      const std::uint8_t c = a.Char(col, row);
      if (a.Attr(col, row) != kNoticeAttr || c < 32 || c > 127) {
        out.push_back("notice: " + At(col, row) + " is not text in " + Hex(kNoticeAttr));
        // The first bad notice cell ends CheckFinal, so the signature and prompt rules go
        // unchecked for that screen.
        return;
      }
      text |= c != ' ';
    }
    // A row of nothing but spaces passes the cell test above but is still reported here.
    if (!text) out.push_back("notice: row " + std::to_string(row) + " is empty");
  }
  for (int col = kSignatureFirstCol; col <= kSignatureLastCol; ++col) {
    const std::uint8_t c = a.Char(col, kSignatureRow);
    // Visible means 33..126, so a space inside the five signature cells fails.
    if (c <= 32 || c >= 127 || a.Attr(col, kSignatureRow) != kSignatureAttr) {
      out.push_back("signature: " + At(col, kSignatureRow) + " is not a visible character in " + Hex(kSignatureAttr));
      break;
    }
  }
  // Columns 68 and 74 must not hold a visible character in any attribute, so the word is exactly
  // five long.
  for (int col : {kSignatureFirstCol - 1, kSignatureLastCol + 1}) {
    const std::uint8_t c = a.Char(col, kSignatureRow);
    if (c > 32 && c < 127) out.push_back("signature: " + At(col, kSignatureRow) + " makes the word longer than 5");
  }
  for (int col = kPromptFirstBlankCol; col <= a.width; ++col) {
    if (!Blank(a, col, kPromptRow)) {
      out.push_back("prompt row: " + At(col, kPromptRow) + " is not a plain blank");
      break;
    }
  }
}

}  // namespace

Size SizeOf(Screen s) {
  switch (s) {
    case Screen::Menu: return {76, 20};
    case Screen::Artist:
    case Screen::Coder: return {78, 22};
    case Screen::Final: return {79, 24};
  }
  // Reached only for a value outside the four enumerators; NameOf answers "" in the same case.
  return {0, 0};
}

std::string_view NameOf(Screen s) {
  switch (s) {
    case Screen::Menu: return "menu";
    case Screen::Artist: return "artist";
    case Screen::Coder: return "coder";
    case Screen::Final: return "final";
  }
  return "";
}

bool AllowedChar(std::uint8_t c) {
  if (c >= 32 && c <= 127) return true;
  switch (c) {
    // The same nine codes as kLight..kSquare in the canvas header.
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> LabelAttrs(std::string_view label) {
  std::vector<std::uint8_t> attrs(label.size(), 0x07);
  bool seekingLetter = true;  // no letter of the current word seen yet
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == ' ') {
      seekingLetter = true;
    } else if (seekingLetter && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      attrs[i] = 0x0F;
      seekingLetter = false;
    }
  }
  return attrs;
}

std::vector<std::string> CheckScreen(Screen s, const Art& a) {
  std::vector<std::string> out;
  const Size size = SizeOf(s);
  // A wrong size ends the check at once, because every later index assumes these dimensions.
  if (a.width != size.width || a.height != size.height) {
    out.push_back("the " + std::string(NameOf(s)) + " screen is " + std::to_string(a.width) + "x" +
                  std::to_string(a.height) + ", it must be " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return out;
  }
  for (int row = 1; row <= a.height; ++row) {
    for (int col = 1; col <= a.width; ++col) {
      if (!AllowedChar(a.Char(col, row))) {
        out.push_back("character " + Hex(a.Char(col, row)) + " at " + At(col, row) + " is not allowed");
        return out;
      }
      if (a.Attr(col, row) & 0x80) {
        out.push_back("attribute " + Hex(a.Attr(col, row)) + " at " + At(col, row) + " has the blink bit");
        return out;
      }
    }
  }
  switch (s) {
    case Screen::Menu:
      for (int i = 0; i < 3; ++i) {
        // Each item is 15 characters, matching the 15 attributes built here.
        ExpectText(a, kMenuColumn, kMenuFirstRow + i, kMenuItems[i], std::vector<std::uint8_t>(15, kMenuAttr),
                   "menu item " + std::to_string(i + 1), out);
      }
      // The drawing is blocks and shades in columns 3..60: no text there, the first two
      // columns stay blank, and right of column 60 there is nothing but the menu texts.
      for (int row = 1; row <= a.height; ++row) {
        for (int col = 3; col <= 60; ++col) {
          const std::uint8_t ch = a.Char(col, row);
          // Codes 33..127 count as text; the shade and block codes above 127 and the space do not.
          if (ch > 32 && ch < 128) {
            out.push_back("text character " + Hex(ch) + " at " + At(col, row) + " in the title drawing");
            // Setting row to the last row and breaking leaves both loops, so only one message is
            // given.
            row = a.height;
            break;
          }
        }
      }
      for (int row = 1; row <= a.height; ++row) {
        if (!Blank(a, 1, row) || !Blank(a, 2, row)) {
          out.push_back("the drawing reaches column 1 or 2 on row " + std::to_string(row));
          break;
        }
      }
      for (int row = 1; row <= a.height; ++row) {
        const bool menuRow = row >= kMenuFirstRow && row < kMenuFirstRow + 3;
        for (int col = 61; col <= a.width; ++col) {
          // The menu texts at columns 62..76 of rows 11..13 are skipped; everything else right of
          // column 60 must be blank.
          if (menuRow && col >= kMenuColumn && col < kMenuColumn + 15) continue;
          if (!Blank(a, col, row)) {
            out.push_back("the drawing reaches column " + std::to_string(col) + " on row " + std::to_string(row));
            row = a.height;
            break;
          }
        }
      }
      break;
    case Screen::Artist:
    case Screen::Coder: CheckForm(s, a, out); break;
    case Screen::Final: CheckFinal(a, out); break;
  }
  return out;
}

std::vector<std::string> CheckFormPair(const Art& artist, const Art& coder) {
  std::vector<std::string> out;
  if (artist.width != coder.width || artist.height != coder.height) {
    out.push_back("the artist and coder screens differ in size");
    return out;
  }
  // Only the labels of rows 20..22 (and the blank before the longer one) may differ.
  auto mayDiffer = [](int col, int row) {
    for (const Label& l : kLabels) {
      // Only labels on rows 20..22 open a window, and the first label on the row decides.
      if (l.row != row || l.row < 20) continue;
      const int longest = static_cast<int>(std::max(l.artist.size(), l.coder.size()));
      // Row 21: the longer text has 17 characters, so columns 33..50 may differ, which includes
      // the blank before it.
      return col >= kLabelEndColumn - longest && col <= kLabelEndColumn;
    }
    return false;
  };
  for (int row = 1; row <= artist.height; ++row) {
    for (int col = 1; col <= artist.width; ++col) {
      if (mayDiffer(col, row)) continue;
      if (artist.Char(col, row) != coder.Char(col, row) || artist.Attr(col, row) != coder.Attr(col, row)) {
        // Only the first difference is reported.
        out.push_back("the artist and coder screens differ at " + At(col, row) + ", outside the labels of rows 20..22");
        return out;
      }
    }
  }
  return out;
}

}  // namespace screen_rules
