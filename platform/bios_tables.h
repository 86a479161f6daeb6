// Register tables and default palettes that the video BIOS loads on a mode set.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

struct ModeTable {
  std::uint8_t misc;
  std::array<std::uint8_t, 5> seq;
  std::array<std::uint8_t, 25> crtc;
  std::array<std::uint8_t, 9> gc;
  std::array<std::uint8_t, 21> attr;
};

// 80x25 colour text, 9x16 cells, 720x400 at 70 Hz.
extern const ModeTable kMode03;
// 320x200, 256 colours, chain-4, each line scanned twice.
extern const ModeTable kMode13;

using DacTable = std::array<std::array<std::uint8_t, 3>, 256>;
// Text modes: the 64 EGA colours (rgbRGB bits), black above them.
DacTable TextModeDac();
// Mode 0x13: 16 CGA colours, 16 greys, 9 groups of 24 hues, 8 black.
DacTable Mode13Dac();

// The 8x16 code page 437 ROM font, 16 bytes per character, generated at build time.
extern const std::array<std::uint8_t, 4096> kRomFont8x16;

}  // namespace platform
