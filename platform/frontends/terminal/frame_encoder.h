// Turns the cells a terminal should show into the bytes that draw them, sending only what
// differs from what the terminal already shows: changed cells, a colour only where it differs
// from the terminal's current one (both in one sequence, in the depth's shortest form), cursor
// moves only where a changed cell does not follow the last one (the shortest of an absolute
// move, a relative one, a carriage return and line feeds, or rewriting the unchanged cells in
// between when that is shorter). Each frame is wrapped in synchronized-output mode (DEC private
// mode 2026), so that a terminal that knows it shows the frame whole; others ignore the mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontends/terminal/colour.h"

namespace platform {

// A cell of a pair of pixels: `fg` the upper one's colour, `bg` the lower one's. It is drawn
// with whichever of ' ', '█', '▀' and '▄' needs the fewest colour changes.
inline constexpr char32_t kPixelPair = 0x110000;  // beyond Unicode: never a character

// One cell as the terminal should show it. A blank (' ') shows only its background: give it
// fg == bg, so that a change of its unseen foreground sends nothing.
struct TermCell {
  char32_t glyph = U' ';
  TermColour fg = 0, bg = 0;
  bool operator==(const TermCell&) const = default;
};

// The terminal's cursor: hidden, or shown at a cell as a block or an underline.
struct CursorShape {
  bool visible = false;
  int row = 0, col = 0;
  bool block = false;
  bool operator==(const CursorShape&) const = default;
};

class FrameEncoder {
 public:
  explicit FrameEncoder(ColourDepth depth) : depth_(depth) {}
  // The terminal is `cols` x `rows` cells and nothing about what it shows is known (at the
  // start, after a resize, after the program was stopped): the next frame draws every cell.
  void Reset(int cols, int rows);
  // Appends to `out` what makes the terminal show `target` (cols x rows cells, row by row) and
  // `cursor`, taking it that the terminal shows what the frames before drew; appends nothing
  // when it already shows them.
  void Encode(const std::vector<TermCell>& target, const CursorShape& cursor, std::string& out);

  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  void MoveTo(std::string& out, int row, int col);
  void Draw(std::string& out, const TermCell& cell);
  // The bytes that draw `cell` with the colours the terminal has now, or a large number when it
  // needs a colour change.
  std::size_t RewriteCost(const TermCell& cell) const;

  ColourDepth depth_;
  int cols_ = 0, rows_ = 0;
  std::vector<TermCell> shown_;
  TermColour fg_ = kUnknownColour, bg_ = kUnknownColour;
  // The cursor's cell; -1 when not known. col_ == cols_: after the last column, where the
  // terminal waits to wrap and only an absolute move or a carriage return is safe.
  int row_ = -1, col_ = -1;
  bool cursorKnown_ = false;
  bool cursorShown_ = false;
  bool blockKnown_ = false;
  bool block_ = false;
};

}  // namespace platform
