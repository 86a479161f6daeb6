// The retrace wait and the DAC entry helpers that both programs share. They go through the
// adapter's ports exactly as a program on the real machine does.
#pragma once

#include <cstdint>

struct DacColour {
  std::uint8_t red, green, blue;
};

// Waits while bit 3 of the input status port is set, then until it is set: returns when a
// vertical retrace begins.
void WaitRetrace();

// Index to 0x3C8, then red, green and blue to 0x3C9.
void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Index to 0x3C7, then three reads of 0x3C9.
DacColour ReadDacEntry(std::uint8_t index);
