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

int FontBase(std::uint8_t mapSelect, bool mapA) {
  const int block = mapA ? (((mapSelect >> 2) & 3) | ((mapSelect >> 3) & 4))
                         : ((mapSelect & 3) | ((mapSelect >> 2) & 4));
  return (block & 3) * 0x4000 + ((block & 4) ? 0x2000 : 0);
}

void RenderText(const Adapter& a, std::uint64_t frame, const ScanGeometry& g, Picture& out) {
  const int dots = (a.seq.reg[1] & 0x01) ? 8 : 9;
  out.width = g.clocks * dots;
  out.height = g.lines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);

  const auto rgb = DacToRgb(a);
  std::array<std::uint32_t, 16> colour{};
  for (int c = 0; c < 16; ++c) colour[c] = rgb[AttributeToDac(a, c)];

  const std::uint8_t mode = a.attr.reg[0x10];
  const bool lineGraphics = (mode & 0x04) != 0;
  const bool blinkEnabled = (mode & 0x08) != 0;
  const bool blinkOn = ((frame >> 5) & 1) == 0;
  const int fontA = FontBase(a.seq.reg[3], true);
  const int fontB = FontBase(a.seq.reg[3], false);

  const std::uint8_t curStart = a.crtc.reg[0x0A];
  const int curEnd = a.crtc.reg[0x0B] & 0x1F;
  const bool cursorShown = !(curStart & 0x20) && ((frame >> 4) & 1) == 0;
  const std::uint32_t cursorAt = (std::uint32_t{a.crtc.reg[0x0E]} << 8) | a.crtc.reg[0x0F];

  const std::uint8_t* chars = a.Plane(0);
  const std::uint8_t* attrs = a.Plane(1);
  const std::uint8_t* font = a.Plane(2);

  for (int y = 0; y < g.lines; ++y) {
    int row, scan;
    RowOf(g, y, row, scan);
    const std::uint32_t rowCounter = a.latchedStart + static_cast<std::uint32_t>(row * g.rowStride);
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    const bool cursorLine = cursorShown && scan >= (curStart & 0x1F) && scan <= curEnd;
    for (int col = 0; col < g.clocks; ++col) {
      const std::uint32_t counter = (rowCounter + static_cast<std::uint32_t>(col)) & 0xFFFF;
      const std::uint32_t addr = Address(g, counter);
      const std::uint8_t ch = chars[addr];
      const std::uint8_t at = attrs[addr];
      int fg = at & 0x0F;
      int bg = blinkEnabled ? (at >> 4) & 0x07 : at >> 4;
      if (blinkEnabled && (at & 0x80) && !blinkOn) fg = bg;
      std::uint8_t bits = font[((at & 0x08) ? fontA : fontB) + ch * 32 + (scan & 0x1F)];
      if (cursorLine && counter == cursorAt) bits = 0xFF;
      const std::uint32_t f = colour[fg];
      const std::uint32_t b = colour[bg];
      for (int i = 0; i < 8; ++i) dst[i] = (bits & (0x80 >> i)) ? f : b;
      if (dots == 9) {
        const bool repeat = lineGraphics && ch >= 0xC0 && ch <= 0xDF;
        dst[8] = (repeat && (bits & 0x01)) || (cursorLine && counter == cursorAt) ? f : b;
      }
      dst += dots;
    }
  }
}

void Render256(const Adapter& a, const ScanGeometry& g, Picture& out) {
  out.width = g.clocks * 8;
  out.height = g.lines;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const auto rgb = DacToRgb(a);
  for (int y = 0; y < g.lines; ++y) {
    int row, scan;
    RowOf(g, y, row, scan);
    std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    if (y > 0) {
      // A display line that shows the same memory row as the line above repeats it.
      int prevRow, prevScan;
      RowOf(g, y - 1, prevRow, prevScan);
      if (prevRow == row) {
        std::copy(dst - out.width, dst, dst);
        continue;
      }
    }
    const std::uint32_t rowCounter = a.latchedStart + static_cast<std::uint32_t>(row * g.rowStride);
    for (int col = 0; col < g.clocks; ++col) {
      const std::uint32_t addr = Address(g, rowCounter + static_cast<std::uint32_t>(col));
      for (int p = 0; p < 4; ++p) {
        const std::uint32_t c = rgb[a.Plane(p)[addr]];
        dst[0] = c;
        dst[1] = c;
        dst += 2;
      }
    }
  }
}

void Render16(const Adapter& a, const ScanGeometry& g, Picture& out) {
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
  const std::uint8_t p = r[colour & r[0x12] & 0x0F];
  const std::uint8_t select = r[0x14];
  std::uint8_t index = static_cast<std::uint8_t>((select & 0x0C) << 4);
  if (r[0x10] & 0x80) {
    index |= static_cast<std::uint8_t>(((select & 0x03) << 4) | (p & 0x0F));
  } else {
    index |= static_cast<std::uint8_t>(p & 0x3F);
  }
  return index;
}

ScanGeometry Geometry(const Adapter& a) {
  const auto& r = a.crtc.reg;
  ScanGeometry g{};
  g.clocks = r[0x01] + 1;
  g.lines = (r[0x12] | ((r[0x07] & 0x02) << 7) | ((r[0x07] & 0x40) << 3)) + 1;
  g.scansPerRow = (r[0x09] & 0x1F) + 1;
  g.doubleScan = (r[0x09] & 0x80) != 0;
  g.rowStride = r[0x13] * 2;
  g.addressShift = (r[0x14] & 0x40) ? 2 : ((r[0x17] & 0x40) ? 0 : 1);
  return g;
}

void Render(const Adapter& a, std::uint64_t frame, Picture& out) {
  const ScanGeometry g = Geometry(a);
  const std::uint8_t mode = a.attr.reg[0x10];
  if (!(mode & 0x01)) {
    RenderText(a, frame, g, out);
  } else if (mode & 0x40) {
    Render256(a, g, out);
  } else {
    Render16(a, g, out);
  }
}

}  // namespace vga
