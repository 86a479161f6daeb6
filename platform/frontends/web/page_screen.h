// The text screen in words, for the page's screen-reader region: its rows as lines, and what
// has the user's attention: the highlighted entry of a menu, or the field being typed in with
// its label and answer. Everything is read from the screen as the display shows it (cells,
// attributes, the hardware cursor), nothing from a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Machine;

// The cells of a text screen as shown, and the cursor when it shows.
struct TextScreen {
  int cols = 0, rows = 0;        // 0 rows: the adapter shows graphics
  std::vector<std::uint8_t> ch;  // code page 437 bytes, row by row
  std::vector<std::uint8_t> attr;
  int cursorRow = -1, cursorCol = -1;  // 0-based; -1 when the cursor is off or off the display

  std::uint8_t Ch(int row, int col) const { return ch[static_cast<std::size_t>(row) * cols + col]; }
  std::uint8_t Attr(int row, int col) const { return attr[static_cast<std::size_t>(row) * cols + col]; }
};

// The screen of `m` from its latched display start, character blink in its visible phase.
TextScreen ReadTextScreen(const Machine& m);

enum class ScreenFocus {
  None,
  Menu,   // a column of three or more entries, one of them in a colour of its own
  Field,  // the cursor shows: a field being typed in
};

struct ScreenWords {
  // Each row as UTF-8, with the pictures drawn in block, shade and line characters left out
  // and trailing blanks trimmed.
  std::vector<std::string> lines;
  ScreenFocus focus = ScreenFocus::None;
  std::string item;    // Menu: the highlighted entry
  std::string label;   // Field: the words left of the field on its row
  std::string answer;  // Field: what is typed in it so far
  bool operator==(const ScreenWords&) const = default;
};

// Reads screens one after another. A field begins where the cursor first stood on its row:
// the reader is told where the cursor is between readings (on every retrace and key wait), so
// that it knows where the answer begins even after the answer has grown.
class ScreenReader {
 public:
  void NoteCursor(int row, int col);
  ScreenWords Read(const TextScreen& screen) const;

 private:
  int row_ = -1;
  int start_ = -1;
};

}  // namespace platform
