// Attribute controller, port 0x3C0 (index and data through one flip-flop, which a read of
// 0x3DA resets to index) and 0x3C1 (data read).
//   0x00-0x0F palette (4-bit colour to 6-bit DAC index part)   0x10 mode control (bit 0
//   graphics, bit 2 line graphics: 9th column for 0xC0-0xDF, bit 3 blink, bit 6 8-bit colour,
//   bit 7 palette bits 4-5 from colour select)   0x11 overscan   0x12 colour plane enable
//   0x13 horizontal panning   0x14 colour select
#include "platform/vga/adapter.h"

namespace vga {

void AttrWrite(Adapter& a, std::uint8_t value) {
  if (!a.attr.expectData) {
    a.attr.index = value & 0x3F;
  } else {
    const std::uint8_t i = a.attr.index & 0x1F;
    if (i < kAttrRegs) a.attr.reg[i] = value;
  }
  a.attr.expectData = !a.attr.expectData;
}

std::uint8_t AttrReadData(const Adapter& a) {
  const std::uint8_t i = a.attr.index & 0x1F;
  return i < kAttrRegs ? a.attr.reg[i] : 0xFF;
}

}  // namespace vga
