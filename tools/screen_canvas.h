// Drawing helpers for the screen art generator: a grid of text cells, and a layer of
// half-cell "pixels" (each cell is two of them, top and bottom, nearly square on the 9x16
// cell) whose shapes become half-block, block and shade characters.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/types.h"

namespace art {

// Code page 437 shade and block characters.
inline constexpr std::uint8_t kLight = 0xB0;   // 25 % shade
inline constexpr std::uint8_t kMedium = 0xB1;  // 50 % shade
inline constexpr std::uint8_t kDark = 0xB2;    // 75 % shade
inline constexpr std::uint8_t kFull = 0xDB;
inline constexpr std::uint8_t kLower = 0xDC;
inline constexpr std::uint8_t kLeft = 0xDD;
inline constexpr std::uint8_t kRight = 0xDE;
inline constexpr std::uint8_t kUpper = 0xDF;
inline constexpr std::uint8_t kSquare = 0xFE;

// A text cell as the program keeps it: character, then attribute.
using Cell = TextCell;

constexpr std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>((bg << 4) | fg); }

// A ramp of cells from dark to light. `solid` gives for each step the plain colour that
// stands for it where only half a cell is covered.
struct Ramp {
  std::vector<Cell> cells;
  std::vector<int> solid;
  int Size() const { return static_cast<int>(cells.size()); }
  int Clamp(int t) const { return t < 0 ? 0 : (t >= Size() ? Size() - 1 : t); }
};

class Canvas {
 public:
  Canvas(int width, int height, Cell fill = {' ', 0x07});
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool In(int col, int row) const { return col >= 1 && col <= width_ && row >= 1 && row <= height_; }
  // 1-based column and row; cells outside the canvas are ignored on writing.
  Cell& At(int col, int row) { return cells_[(row - 1) * width_ + (col - 1)]; }
  const Cell& At(int col, int row) const { return cells_[(row - 1) * width_ + (col - 1)]; }
  void Put(int col, int row, Cell c);
  void Put(int col, int row, std::uint8_t ch, std::uint8_t attr) { Put(col, row, Cell{ch, attr}); }
  void Text(int col, int row, std::string_view text, std::uint8_t attr);
  void Fill(int col1, int row1, int col2, int row2, Cell c);
  // The bytes of an XBin picture: character, attribute, rows from the top.
  std::vector<std::uint8_t> Bytes() const;

 private:
  int width_, height_;
  std::vector<Cell> cells_;
};

// The colour a cell shows over its lower or upper half, as far as it can be told: a blank
// shows its background, a full block its foreground, a half block one of each.
int TopColour(const Cell& c);
int BottomColour(const Cell& c);

// What one pixel holds: nothing, a plain colour, or a step of a ramp.
struct Paint {
  enum Kind : std::uint8_t { None, Solid, Tone } kind = None;
  int colour = 0;            // Solid: 0..15
  const Ramp* ramp = nullptr;  // Tone
  float tone = 0;            // Tone: 0 (dark end) .. ramp size - 1
  static Paint Of(int colour) { return {Solid, colour, nullptr, 0}; }
  static Paint Of(const Ramp& r, float t) { return {Tone, 0, &r, t}; }
  bool Set() const { return kind != None; }
};

class Pixels {
 public:
  // `width` columns, 2 x `rows` pixel rows; pixel (x, y) 0-based lies in column x + 1, in the
  // top (y even) or bottom (y odd) half of row y / 2 + 1.
  Pixels(int width, int rows) : width_(width), height_(rows * 2), px_(static_cast<std::size_t>(width) * rows * 2) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool In(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
  Paint& At(int x, int y) { return px_[static_cast<std::size_t>(y) * width_ + x]; }
  const Paint& At(int x, int y) const { return px_[static_cast<std::size_t>(y) * width_ + x]; }
  void Set(int x, int y, Paint p) {
    if (In(x, y)) At(x, y) = p;
  }
  // Draws every set pixel onto the canvas with its top-left pixel at cell (col, row). A cell
  // whose two halves are steps of one ramp takes the ramp's cell at their mean; anything else
  // becomes a half or full block in plain colours, an unset half showing what the canvas had.
  void DrawOnto(Canvas& canvas, int col, int row) const;

 private:
  int width_, height_;
  std::vector<Paint> px_;
};

// A bitmap drawn as text: rows of '#' (set) and anything else (clear).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;
  bool Get(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && bits[y * width + x]; }
  void Set(int x, int y, bool v) {
    if (x >= 0 && y >= 0 && x < width && y < height) bits[y * width + x] = v;
  }
  static Bitmap FromRows(const std::vector<std::string_view>& rows);
  static Bitmap Blank(int w, int h) { return Bitmap{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)}; }
};

// Letters placed side by side with `gap` clear columns between them, or gaps[i] between
// letter i and letter i + 1.
Bitmap Join(const std::vector<Bitmap>& letters, int gap);
Bitmap Join(const std::vector<Bitmap>& letters, const std::vector<int>& gaps);

// A small deterministic random source, so that regenerating gives the same art.
class Random {
 public:
  explicit Random(std::uint32_t seed) : s_(seed ? seed : 1) {}
  std::uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  float Unit() { return static_cast<float>(Next() % 10000) / 10000.0f; }

 private:
  std::uint32_t s_;
};

}  // namespace art
