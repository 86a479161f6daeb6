// The picture the adapter sends to the monitor, derived from its registers, planar memory
// and DAC at the moment of the call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga/adapter.h"

namespace vga {

// Pixels are 0x00RRGGBB, rows from the top. Text mode gives 720x400 (9-dot cells) or 640x400
// (8-dot cells); the 256-colour mode gives each 320x200 pixel as 2x2 dots, 640x400.
// A compact picture (RenderCompact) keeps each pixel once where the display repeats it: each
// of its pixels stands for dotWidth x lineHeight dots of the display.
struct Picture {
  int width = 0;
  int height = 0;
  int dotWidth = 1;
  int lineHeight = 1;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Same size and the same dots and lines per pixel: rows of the two compare one for one.
  bool SameShape(const Picture& o) const {
    return width == o.width && height == o.height && dotWidth == o.dotWidth && lineHeight == o.lineHeight;
  }
  // The size on the display, in dots and lines.
  int ShownWidth() const { return width * dotWidth; }
  int ShownHeight() const { return height * lineHeight; }
};

// `frame` is the number of the refresh being shown; it drives the cursor and character blink.
void Render(const Adapter& a, std::uint64_t frame, Picture& out);
// The same picture with each 256-colour pixel once, however many dots and lines the display
// gives it (320x200 for the programs' mode): for front-ends that scale the picture anyway, at
// a quarter of the work. Text and 16-colour pictures come as Render gives them.
void RenderCompact(const Adapter& a, std::uint64_t frame, Picture& out);
// A compact picture as Render would have given it: each pixel repeated into its dots and lines.
void ExpandDots(const Picture& compact, Picture& out);

// The adapter's blink counter: the cursor shows for 8 frames and hides for 8, characters with
// the blink attribute show their foreground for 16 frames and their background for 16.
constexpr bool CursorBlinkOn(std::uint64_t frame) { return ((frame >> 3) & 1) == 0; }
constexpr bool CharacterBlinkOn(std::uint64_t frame) { return ((frame >> 4) & 1) == 0; }

// A 6-bit DAC component widened to 8 bits.
constexpr std::uint8_t Widen6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The 256 DAC entries as 0x00RRGGBB, through the pixel mask.
std::array<std::uint32_t, 256> DacToRgb(const Adapter& a);
// The DAC index that a 4-bit text colour reaches through the attribute palette and colour
// select.
std::uint8_t AttributeToDac(const Adapter& a, int colour);

// Display geometry as the CRT controller is programmed.
struct ScanGeometry {
  int clocks;         // character clocks per line
  int lines;          // displayed scan lines
  int scansPerRow;    // scan lines that share one row of memory (maximum scan line + 1)
  bool doubleScan;    // each scan line shown twice
  int rowStride;      // counter units from one row to the next
  int addressShift;   // counter to memory address: 0 byte, 1 word, 2 double-word mode
};
ScanGeometry Geometry(const Adapter& a);
// Text rows on the display: displayed lines over the lines of one character row.
int TextRows(const ScanGeometry& g);

// One cell of the text screen as the display shows it in one frame: where it lies in memory,
// its character and attribute, and its two 4-bit colours with blinking applied (with blink
// enabled, attribute bit 7 blinks the foreground into the background, and the background has
// 3 bits; otherwise the background has 4).
struct TextCellLook {
  std::uint32_t address;  // plane offset: character in plane 0, attribute in plane 1
  std::uint8_t ch, attr;
  std::uint8_t fg, bg;
};

// Decodes the cells of a text screen for one frame, from the latched display start.
class TextCellDecoder {
 public:
  TextCellDecoder(const Adapter& a, std::uint64_t frame);
  const ScanGeometry& geometry() const { return g_; }
  int Columns() const { return g_.clocks; }
  int Rows() const;
  // The cell at 0-based `row` and `col` of the display.
  TextCellLook Cell(int row, int col) const;
  // The counter value (what the cursor location registers compare against) of a cell.
  std::uint32_t Counter(int row, int col) const;

 private:
  const Adapter& a_;
  ScanGeometry g_;
  bool blinkEnabled_;
  bool blinkOn_;
};

// The hardware cursor as the CRT controller is programmed: its cell in display rows and
// columns (relative to the latched start), its scan lines, and whether it is enabled at all.
struct CursorLook {
  bool enabled;        // not switched off and start line not below the end line
  int row, col;        // -1 when its location is not on the display
  int startLine, endLine;
};
CursorLook Cursor(const Adapter& a);

}  // namespace vga
