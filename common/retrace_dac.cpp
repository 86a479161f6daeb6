/*
 * VGA port helpers for the fades: a wait that returns as a vertical retrace begins, and
 * single-entry DAC writes and reads.
 */
#include "common/retrace_dac.h"

#include "platform/api.h"

void WaitRetrace() {
  while (PortIn8(0x3DA) & 0x08) {
  }
  while (!(PortIn8(0x3DA) & 0x08)) {
  }
}

void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  PortOut8(0x3C8, index);
  PortOut8(0x3C9, red);
  PortOut8(0x3C9, green);
  PortOut8(0x3C9, blue);
}

DacColour ReadDacEntry(std::uint8_t index) {
  PortOut8(0x3C7, index);
  DacColour c{};
  c.red = PortIn8(0x3C9);
  c.green = PortIn8(0x3C9);
  c.blue = PortIn8(0x3C9);
  return c;
}
