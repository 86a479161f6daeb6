#include "platform/frontends/web/page_screen.h"

#include <algorithm>
#include <cstddef>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/vga/registers.h"
#include "platform/vga/render.h"

namespace platform {

namespace {

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 0xFF; }

// Block elements, shades, box drawing and the small square: what pictures are drawn with.
bool IsPicture(std::uint8_t ch) {
  const char32_t u = Cp437ToUnicode(ch);
  return u >= 0x2500 && u <= 0x25A0;
}

bool IsGap(std::uint8_t ch) { return IsBlank(ch) || IsPicture(ch); }

bool IsLetter(std::uint8_t ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Cells [from, to) of a row as UTF-8; with `words`, pictures become blanks.
std::string CellText(const TextScreen& s, int row, int from, int to, bool words) {
  std::string out;
  for (int col = from; col < to; ++col) {
    const std::uint8_t ch = s.Ch(row, col);
    if (IsBlank(ch) || (words && IsPicture(ch))) {
      out += ' ';
    } else {
      AppendUtf8(out, Cp437ToUnicode(ch));
    }
  }
  return out;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A run of words in one colour on one row: cells that are no blank and no picture, all in one
// attribute, with single blanks between them and two letters at least.
struct Run {
  int row, col;
  std::uint8_t attr;
  std::string text;
};

std::vector<Run> Runs(const TextScreen& s) {
  std::vector<Run> runs;
  for (int row = 0; row < s.rows; ++row) {
    int col = 0;
    while (col < s.cols) {
      if (IsGap(s.Ch(row, col))) {
        ++col;
        continue;
      }
      const std::uint8_t attr = s.Attr(row, col);
      int letters = 0, end = col, c = col;
      while (c < s.cols) {
        if (!IsGap(s.Ch(row, c))) {
          if (s.Attr(row, c) != attr) break;
          if (IsLetter(s.Ch(row, c))) ++letters;
          end = ++c;
        } else if (IsBlank(s.Ch(row, c)) && c + 1 < s.cols && !IsGap(s.Ch(row, c + 1)) && s.Attr(row, c + 1) == attr) {
          ++c;
        } else {
          break;
        }
      }
      if (letters >= 2) runs.push_back({row, col, attr, CellText(s, row, col, end, true)});
      col = end;
    }
  }
  return runs;
}

const Run* RunAt(const std::vector<Run>& runs, int row, int col) {
  for (const Run& r : runs) {
    if (r.row == row && r.col == col) return &r;
  }
  return nullptr;
}

// A menu: runs that begin in one column on three or more rows in a row, all in one colour but
// one, the highlighted entry.
const Run* HighlightedEntry(const std::vector<Run>& runs) {
  for (const Run& first : runs) {
    if (RunAt(runs, first.row - 1, first.col)) continue;  // not the column's first entry
    std::vector<const Run*> column{&first};
    while (const Run* next = RunAt(runs, column.back()->row + 1, first.col)) column.push_back(next);
    if (column.size() < 3) continue;
    for (const Run* candidate : column) {
      const Run* other = candidate == column[0] ? column[1] : column[0];
      if (other->attr == candidate->attr) continue;
      const bool othersAlike = std::all_of(column.begin(), column.end(), [&](const Run* r) {
        return r == candidate || r->attr == other->attr;
      });
      if (othersAlike) return candidate;
    }
  }
  return nullptr;
}

}  // namespace

TextScreen ReadTextScreen(const Machine& m) {
  TextScreen s;
  if (vga::ShowsGraphics(m.adapter)) return s;
  const vga::TextCellDecoder cells(m.adapter, 0);
  s.cols = cells.Columns();
  s.rows = cells.Rows();
  s.ch.resize(static_cast<std::size_t>(s.cols) * s.rows);
  s.attr.resize(s.ch.size());
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < s.cols; ++col) {
      const vga::TextCellLook c = cells.Cell(row, col);
      s.ch[static_cast<std::size_t>(row) * s.cols + col] = c.ch;
      s.attr[static_cast<std::size_t>(row) * s.cols + col] = c.attr;
    }
  }
  const vga::CursorLook cursor = vga::Cursor(m.adapter);
  if (cursor.enabled && cursor.row >= 0) {
    s.cursorRow = cursor.row;
    s.cursorCol = cursor.col;
  }
  return s;
}

void ScreenReader::NoteCursor(int row, int col) {
  if (row < 0) return;
  if (row != row_) {
    row_ = row;
    start_ = col;
  } else {
    start_ = std::min(start_, col);
  }
}

ScreenWords ScreenReader::Read(const TextScreen& s) const {
  ScreenWords w;
  for (int row = 0; row < s.rows; ++row) w.lines.push_back(TrimRight(CellText(s, row, 0, s.cols, true)));
  if (s.rows == 0) return w;

  if (s.cursorRow >= 0 && s.cursorCol >= 0) {
    const int row = s.cursorRow;
    int start = row == row_ ? std::min(start_, s.cursorCol) : s.cursorCol;
    // Keys typed ahead may have reached the field before the cursor was seen on its row: the
    // answer then reaches left of where the cursor was first seen, in the answer's colour.
    if (start > 0 && start <= s.cols && !IsGap(s.Ch(row, start - 1))) {
      const std::uint8_t attr = s.Attr(row, start - 1);
      while (start > 0 && !IsGap(s.Ch(row, start - 1)) && s.Attr(row, start - 1) == attr) --start;
    }
    std::string label = TrimRight(CellText(s, row, 0, start, true));
    const std::size_t gap = label.rfind("  ");
    if (gap != std::string::npos) label.erase(0, gap + 2);
    w.label = label.substr(std::min(label.size(), label.find_first_not_of(' ')));
    w.answer = TrimRight(CellText(s, row, start, s.cols, false));
    if (!w.label.empty() || !w.answer.empty()) w.focus = ScreenFocus::Field;
    return w;
  }

  const std::vector<Run> runs = Runs(s);
  if (const Run* entry = HighlightedEntry(runs)) {
    w.focus = ScreenFocus::Menu;
    w.item = entry->text;
  }
  return w;
}

}  // namespace platform
