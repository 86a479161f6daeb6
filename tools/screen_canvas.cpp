/*
 * Keeps a grid of character-and-attribute cells addressed from 1, turns a layer of half-cell
 * paints into block characters on that grid, and builds letter bitmaps from text rows.
 * Pixels::DrawOnto handles each vertical pair of paints together. Where one half is unset, it
 * reads the existing canvas cell back through TopColour or BottomColour, so whatever lies
 * underneath must be drawn first. Bytes then writes out the grid row by row, two bytes a cell.
 */
#include "tools/screen_canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

Canvas::Canvas(int width, int height, Cell fill)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width) * height, fill) {}

// Writes outside 1..width and 1..height are dropped silently; Text and Fill rely on this for
// clipping.
void Canvas::Put(int col, int row, Cell c) {
  if (In(col, row)) At(col, row) = c;
}

void Canvas::Text(int col, int row, std::string_view text, std::uint8_t attr) {
  // There is no wrapping: characters past the right edge fall to Put's clipping and are lost.
  for (char ch : text) Put(col++, row, static_cast<std::uint8_t>(ch), attr);
}

// Both corners are inclusive; nothing is drawn when col1 > col2 or row1 > row2.
void Canvas::Fill(int col1, int row1, int col2, int row2, Cell c) {
  for (int row = row1; row <= row2; ++row) {
    for (int col = col1; col <= col2; ++col) Put(col, row, c);
  }
}

std::vector<std::uint8_t> Canvas::Bytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(cells_.size() * 2);
  for (const Cell& c : cells_) {
    out.push_back(c.ch);
    out.push_back(c.attr);
  }
  return out;
}

int TopColour(const Cell& c) {
  // Only three background bits are read, so the attribute's top bit never counts as a colour;
  // attribute 0x1E gives fg 14, bg 1.
  const int fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
  switch (c.ch) {
    case kFull:
    case kUpper:
    case kDark: return fg;
    default: return bg;
  }
}

int BottomColour(const Cell& c) {
  const int fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
  switch (c.ch) {
    case kFull:
    case kLower:
    case kDark: return fg;
    default: return bg;
  }
}

namespace {

int SolidOf(const Paint& p) {
  if (p.kind == Paint::Solid) return p.colour;
  // A tone of 2.6 rounds to 3 and is clamped into 0..Size()-1 before it indexes solid.
  const int i = p.ramp->Clamp(static_cast<int>(std::lround(p.tone)));
  return p.ramp->solid[static_cast<std::size_t>(i)];
}

// Two plain colours over the top and bottom halves of one cell.
Cell Halves(int top, int bottom) {
  // Both halves the same: a dark colour becomes a blank on that background, a bright one a full
  // block, because a background holds only 0..7.
  if (top == bottom) return top <= 7 ? Cell{' ', Attr(7, top)} : Cell{kFull, Attr(top, 0)};
  if (bottom <= 7) return {kUpper, Attr(top, bottom)};
  if (top <= 7) return {kLower, Attr(bottom, top)};
  // Two bright colours: one must go dark. Dark grey stays (it is usually a shadow, and black
  // would punch a hole); otherwise the lower half gives way.
  if (top == 8) return {kUpper, Attr(8, bottom - 8)};
  // Example: top 12 and bottom 14 fall through to the last case, giving an upper half block in 12
  // over background 6.
  if (bottom == 8) return {kLower, Attr(8, top - 8)};
  return {kUpper, Attr(top, bottom - 8)};
}

}  // namespace

void Pixels::DrawOnto(Canvas& canvas, int col, int row) const {
  // height_ is twice the row count, so y + 1 always stays inside the layer.
  for (int y = 0; y < height_; y += 2) {
    for (int x = 0; x < width_; ++x) {
      const Paint& t = At(x, y);
      const Paint& b = At(x, y + 1);
      if (!t.Set() && !b.Set()) continue;
      const int c = col + x, r = row + y / 2;
      if (!canvas.In(c, r)) continue;
      Cell& cell = canvas.At(c, r);
      // Two halves on one ramp: tones 2 and 3 average 2.5, lround gives 3, and the ramp's own cell
      // replaces the whole cell.
      if (t.kind == Paint::Tone && b.kind == Paint::Tone && t.ramp == b.ramp) {
        const int i = t.ramp->Clamp(static_cast<int>(std::lround((t.tone + b.tone) / 2)));
        cell = t.ramp->cells[static_cast<std::size_t>(i)];
        continue;
      }
      // cell still holds the canvas's earlier contents here, so an unset half keeps the colour it
      // already showed.
      const int top = t.Set() ? SolidOf(t) : TopColour(cell);
      const int bottom = b.Set() ? SolidOf(b) : BottomColour(cell);
      cell = Halves(top, bottom);
    }
  }
}

Bitmap Bitmap::FromRows(const std::vector<std::string_view>& rows) {
  Bitmap b;
  b.height = static_cast<int>(rows.size());
  // Rows may differ in length; the longest sets the width and shorter rows are padded with clear
  // bits.
  for (auto r : rows) b.width = std::max(b.width, static_cast<int>(r.size()));
  b.bits.assign(static_cast<std::size_t>(b.width) * b.height, 0);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) b.bits[y * b.width + x] = rows[y][x] == '#';
  }
  return b;
}

Bitmap Join(const std::vector<Bitmap>& letters, int gap) {
  // One gap for each pair of neighbours; an empty list of letters gets an empty list of gaps.
  return Join(letters, std::vector<int>(letters.empty() ? 0 : letters.size() - 1, gap));
}

Bitmap Join(const std::vector<Bitmap>& letters, const std::vector<int>& gaps) {
  int w = 0, h = 0;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    // Letters are top-aligned and the height is the tallest one. Widths 5 and 4 with gap 1 give
    // 10. gaps needs an entry for every letter but the last.
    w += letters[i].width + (i + 1 < letters.size() ? gaps[i] : 0);
    h = std::max(h, letters[i].height);
  }
  Bitmap out = Bitmap::Blank(w, h);
  int x0 = 0;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const Bitmap& l = letters[i];
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < l.width; ++x) {
        if (l.Get(x, y)) out.Set(x0 + x, y, true);
      }
    }
    x0 += l.width + (i + 1 < letters.size() ? gaps[i] : 0);
  }
  return out;
}

}  // namespace art
