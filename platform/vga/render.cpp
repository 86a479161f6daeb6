// Scan-out: turns registers, planar memory and DAC into a picture, once per refresh.
//   text mode       plane 0 characters, plane 1 attributes, plane 2 glyph rows at code x 32;
//                   attribute -> attribute palette -> DAC; 9th column; cursor; blink
//   256-colour mode four planes read at one address give four pixels, each 2 dots wide
//   16-colour mode  the four planes give the bits of 8 pixels (not used by the programs,
//                   shown for completeness)
// Split screen (line compare), horizontal panning and the overscan border are not drawn.
#include "platform/vga/render.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/vga/registers.h"

namespace vga {

namespace {

std::uint32_t Address(const ScanGeometry& g, std::uint32_t counter) {
  return (counter << g.addressShift) & 0xFFFF;
}

// Memory row and scan line within it for display line y.
void RowOf(const ScanGeometry& g, int y, int& row, int& scan) {
  const int line = g.doubleScan ? y / 2 : y;
  row = line / g.scansPerRow;
  scan = line % g.scansPerRow;
}

// Character map select (sequencer 3) names one of 8 font blocks for attribute bit 3 set (map A)
// and one for it clear (map B). Block n lies in plane 2 at 16 KiB × (n & 3), plus 8 KiB when
// bit 2 of n is set: the offset of glyph 0 of that font.
int FontBase(std::uint8_t mapSelect, bool mapA) {
  const int block = mapA ? (((mapSelect >> 2) & 3) | ((mapSelect >> 3) & 4))
                         : ((mapSelect & 3) | ((mapSelect >> 2) & 4));
  return (block & 3) * 0x4000 + ((block & 4) ? 0x2000 : 0);
}

// For each glyph row byte, its 8 dots as all-ones (bit set, foreground) or zero, left to right.
constexpr auto kDotMasks = [] {
  std::array<std::array<std::uint32_t, 8>, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int i = 0; i < 8; ++i) masks[bits][i] = ((bits >> (7 - i)) & 1) ? 0xFFFFFFFFu : 0u;
  }
  return masks;
}();

void RenderText(const Adapter& a, std::uint64_t frame, Picture& out) {
  const TextCellDecoder cells(a, frame);
  const ScanGeometry& g = cells.geometry();
  const int dots = (a.seq.reg[seq::kClockingMode] & seq::kEightDots) ? 8 : 9;
  out.dotWidth = out.lineHeight = 1;
  out.width = g.clocks * dots;
  out.height = g.lines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);

  const auto rgb = DacToRgb(a);
  std::array<std::uint32_t, 16> colour{};
  for (int c = 0; c < 16; ++c) colour[c] = rgb[AttributeToDac(a, c)];

  const bool lineGraphics = (a.attr.reg[attr::kModeControl] & attr::kLineGraphics) != 0;
  const int fontA = FontBase(a.seq.reg[seq::kCharMapSelect], true);
  const int fontB = FontBase(a.seq.reg[seq::kCharMapSelect], false);

  const CursorLook cursor = Cursor(a);
  const bool cursorShown = cursor.enabled && cursor.row >= 0 && CursorBlinkOn(frame);
  const std::uint8_t* font = a.Plane(2);

  // The cells of one text row, decoded once for all its scan lines.
  struct Decoded {
    const std::uint8_t* glyph;  // the character's 32 glyph rows in the font plane
    std::uint32_t f, b;
    bool lineGraphics;  // the 9th dot repeats the 8th
  };
  std::vector<Decoded> decoded(static_cast<std::size_t>(g.clocks));
  int decodedRow = -1;
  for (int y = 0; y < g.lines; ++y) {
    int row, scan;
    RowOf(g, y, row, scan);
    if (row != decodedRow) {
      for (int col = 0; col < g.clocks; ++col) {
        const TextCellLook cell = cells.Cell(row, col);
        decoded[static_cast<std::size_t>(col)] = {font + ((cell.attr & 0x08) ? fontA : fontB) + cell.ch * 32,
                                                  colour[cell.fg], colour[cell.bg],
                                                  lineGraphics && cell.ch >= 0xC0 && cell.ch <= 0xDF};
      }
      decodedRow = row;
    }
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    const bool cursorLine = cursorShown && row == cursor.row && scan >= cursor.startLine && scan <= cursor.endLine;
    for (int col = 0; col < g.clocks; ++col) {
      const Decoded& cell = decoded[static_cast<std::size_t>(col)];
      const bool cursorHere = cursorLine && col == cursor.col;
      const std::uint8_t bits = cursorHere ? 0xFF : cell.glyph[scan & 0x1F];
      // Each dot the foreground where its bit is set, else the background (the colours in
      // locals: the stores below cannot change them).
      const std::uint32_t f = cell.f, b = cell.b, diff = f ^ b;
      const auto& mask = kDotMasks[bits];
      for (int i = 0; i < 8; ++i) dst[i] = b ^ (diff & mask[i]);
      if (dots == 9) dst[8] = (cell.lineGraphics && (bits & 0x01)) || cursorHere ? f : b;
      dst += dots;
    }
  }
}

// Four planes read at one address give four pixels; each is `Dots` dots wide. Row y of `out`
// is display line y * `repeat` (a compact picture keeps one line of each `repeat`).
template <int Dots>
void Render256Rows(const Adapter& a, const ScanGeometry& g, int repeat, Picture& out) {
  const auto rgb = DacToRgb(a);
  const std::uint8_t* planes[4] = {a.Plane(0), a.Plane(1), a.Plane(2), a.Plane(3)};
  int prevRow = -1;
  for (int y = 0; y < out.height; ++y) {
    int row, scan;
    RowOf(g, y * repeat, row, scan);
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    if (row == prevRow) {
      // A display line that shows the same memory row as the line above repeats it.
      std::copy(dst - out.width, dst, dst);
      continue;
    }
    prevRow = row;
    const std::uint32_t rowCounter = a.latchedStart + static_cast<std::uint32_t>(row * g.rowStride);
    const auto put = [&dst, &rgb](std::uint8_t index) {
      const std::uint32_t c = rgb[index];
      for (int d = 0; d < Dots; ++d) *dst++ = c;
    };
    const std::uint32_t first = Address(g, rowCounter);
    if (g.addressShift == 0 && first + static_cast<std::uint32_t>(g.clocks) <= 0x10000) {
      // Byte mode within the 64 KiB of a plane (the usual case): the row's bytes lie side by side.
      const std::uint8_t *p0 = planes[0] + first, *p1 = planes[1] + first, *p2 = planes[2] + first,
                         *p3 = planes[3] + first;
      for (int col = 0; col < g.clocks; ++col) {
        put(p0[col]);
        put(p1[col]);
        put(p2[col]);
        put(p3[col]);
      }
      continue;
    }
    for (int col = 0; col < g.clocks; ++col) {
      const std::uint32_t addr = Address(g, rowCounter + static_cast<std::uint32_t>(col));
      for (const std::uint8_t* plane : planes) put(plane[addr]);
    }
  }
}

void Render256(const Adapter& a, const ScanGeometry& g, bool compact, Picture& out) {
  // The display lines that show one memory row; a compact picture keeps each row once where
  // every row is shown on as many lines.
  const int repeat = (g.doubleScan ? 2 : 1) * g.scansPerRow;
  const bool squeeze = compact && repeat > 1 && g.lines % repeat == 0;
  out.dotWidth = compact ? 2 : 1;
  out.lineHeight = squeeze ? repeat : 1;
  out.width = g.clocks * 8 / out.dotWidth;
  out.height = g.lines / out.lineHeight;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  if (compact) {
    Render256Rows<1>(a, g, out.lineHeight, out);
  } else {
    Render256Rows<2>(a, g, 1, out);
  }
}

void Render16(const Adapter& a, const ScanGeometry& g, Picture& out) {
  out.dotWidth = out.lineHeight = 1;
  out.width = g.clocks * 8;
  out.height = g.lines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const auto rgb = DacToRgb(a);
  std::array<std::uint32_t, 16> colour{};
  for (int c = 0; c < 16; ++c) colour[c] = rgb[AttributeToDac(a, c)];
  for (int y = 0; y < g.lines; ++y) {
    int row, scan;
    RowOf(g, y, row, scan);
    const std::uint32_t rowCounter = a.latchedStart + static_cast<std::uint32_t>(row * g.rowStride);
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    for (int col = 0; col < g.clocks; ++col) {
      const std::uint32_t addr = Address(g, rowCounter + static_cast<std::uint32_t>(col));
      for (int i = 0; i < 8; ++i) {
        int c = 0;
        for (int p = 0; p < 4; ++p) c |= ((a.Plane(p)[addr] >> (7 - i)) & 1) << p;
        *dst++ = colour[c];
      }
    }
  }
}

}  // namespace

std::array<std::uint32_t, 256> DacToRgb(const Adapter& a) {
  std::array<std::uint32_t, 256> rgb{};
  for (int i = 0; i < 256; ++i) {
    const auto& e = a.dac.entries[i & a.dac.pelMask];
    rgb[i] = (std::uint32_t{Widen6(e[0])} << 16) | (std::uint32_t{Widen6(e[1])} << 8) | Widen6(e[2]);
  }
  return rgb;
}

std::uint8_t AttributeToDac(const Adapter& a, int colour) {
  const auto& r = a.attr.reg;
  const std::uint8_t p = r[colour & r[attr::kColourPlaneEnable] & 0x0F];
  const std::uint8_t select = r[attr::kColourSelect];
  std::uint8_t index = static_cast<std::uint8_t>((select & 0x0C) << 4);
  if (r[attr::kModeControl] & attr::kPaletteBits45) {
    index |= static_cast<std::uint8_t>(((select & 0x03) << 4) | (p & 0x0F));
  } else {
    index |= static_cast<std::uint8_t>(p & 0x3F);
  }
  return index;
}

ScanGeometry Geometry(const Adapter& a) {
  const auto& r = a.crtc.reg;
  const std::uint8_t overflow = r[crtc::kOverflow];
  ScanGeometry g{};
  g.clocks = r[crtc::kHorizontalDisplayEnd] + 1;
  // Vertical display end: bit 8 in overflow bit 1, bit 9 in overflow bit 6.
  g.lines = (r[crtc::kVerticalDisplayEnd] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3)) + 1;
  g.scansPerRow = (r[crtc::kMaxScanLine] & 0x1F) + 1;
  g.doubleScan = (r[crtc::kMaxScanLine] & 0x80) != 0;
  g.rowStride = r[crtc::kOffset] * 2;
  g.addressShift = (r[crtc::kUnderline] & 0x40) ? 2 : ((r[crtc::kModeControl] & 0x40) ? 0 : 1);
  return g;
}

bool ShowsGraphics(const Adapter& a) { return (a.attr.reg[attr::kModeControl] & attr::kGraphics) != 0; }

TextCellDecoder::TextCellDecoder(const Adapter& a, std::uint64_t frame)
    : a_(a),
      g_(Geometry(a)),
      blinkEnabled_((a.attr.reg[attr::kModeControl] & attr::kBlink) != 0),
      blinkOn_(CharacterBlinkOn(frame)) {}

int TextRows(const ScanGeometry& g) { return g.lines / (g.scansPerRow * (g.doubleScan ? 2 : 1)); }

int TextCellDecoder::Rows() const { return TextRows(g_); }

std::uint32_t TextCellDecoder::Counter(int row, int col) const {
  return (a_.latchedStart + static_cast<std::uint32_t>(row * g_.rowStride + col)) & 0xFFFF;
}

TextCellLook TextCellDecoder::Cell(int row, int col) const {
  TextCellLook c;
  c.address = Address(g_, Counter(row, col));
  c.ch = a_.Plane(0)[c.address];
  c.attr = a_.Plane(1)[c.address];
  c.fg = c.attr & 0x0F;
  c.bg = blinkEnabled_ ? (c.attr >> 4) & 0x07 : c.attr >> 4;
  if (blinkEnabled_ && (c.attr & 0x80) && !blinkOn_) c.fg = c.bg;
  return c;
}

CursorLook Cursor(const Adapter& a) {
  const auto& r = a.crtc.reg;
  CursorLook c{};
  c.startLine = r[crtc::kCursorStart] & crtc::kLineMask;
  c.endLine = r[crtc::kCursorEnd] & crtc::kLineMask;
  c.enabled = !(r[crtc::kCursorStart] & crtc::kCursorOff) && c.startLine <= c.endLine;
  c.row = c.col = -1;
  // The cursor shows where the display's address counter meets the cursor location.
  const ScanGeometry g = Geometry(a);
  const std::uint32_t at = (std::uint32_t{r[crtc::kCursorHigh]} << 8) | r[crtc::kCursorLow];
  const std::uint32_t offset = (at - a.latchedStart) & 0xFFFF;
  if (g.rowStride == 0) return c;
  const int row = static_cast<int>(offset / static_cast<std::uint32_t>(g.rowStride));
  const int col = static_cast<int>(offset % static_cast<std::uint32_t>(g.rowStride));
  if (row < TextRows(g) && col < g.clocks) {
    c.row = row;
    c.col = col;
  }
  return c;
}

namespace {

void RenderAny(const Adapter& a, std::uint64_t frame, bool compact, Picture& out) {
  const ScanGeometry g = Geometry(a);
  if (!ShowsGraphics(a)) {
    RenderText(a, frame, out);
  } else if (a.attr.reg[attr::kModeControl] & attr::kEightBitColour) {
    Render256(a, g, compact, out);
  } else {
    Render16(a, g, out);
  }
}

}  // namespace

void Render(const Adapter& a, std::uint64_t frame, Picture& out) { RenderAny(a, frame, false, out); }

void RenderCompact(const Adapter& a, std::uint64_t frame, Picture& out) { RenderAny(a, frame, true, out); }

void ExpandDots(const Picture& compact, Picture& out) {
  out.width = compact.ShownWidth();
  out.height = compact.ShownHeight();
  out.dotWidth = out.lineHeight = 1;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < compact.height; ++y) {
    const std::uint32_t* src = compact.pixels.data() + static_cast<std::size_t>(y) * compact.width;
    std::uint32_t* first = out.pixels.data() + static_cast<std::size_t>(y) * compact.lineHeight * out.width;
    std::uint32_t* dst = first;
    for (int x = 0; x < compact.width; ++x) {
      for (int d = 0; d < compact.dotWidth; ++d) *dst++ = src[x];
    }
    for (int l = 1; l < compact.lineHeight; ++l) std::copy(first, first + out.width, first + l * out.width);
  }
}

}  // namespace vga
