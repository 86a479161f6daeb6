// The CPU registers of a video BIOS call (interrupt 10h), as the program sets them and the BIOS
// answers in them.
#pragma once

#include <cstdint>

struct BiosRegs {
  std::uint8_t ah = 0, al = 0, bh = 0, bl = 0, ch = 0, cl = 0, dh = 0, dl = 0;
};
