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
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// `frame` is the number of the refresh being shown; it drives the cursor blink (16 frames on,
// 16 off) and the character blink (32 on, 32 off).
void Render(const Adapter& a, std::uint64_t frame, Picture& out);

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

}  // namespace vga
