// Graphics controller, ports 0x3CE (index) and 0x3CF (data).
//   0 set/reset   1 enable set/reset   2 colour compare   3 data rotate (bits 0-2 count,
//   bits 3-4 logical operation)   4 read map select   5 graphics mode (bits 0-1 write mode,
//   bit 3 read mode, bit 4 odd/even, bit 6 256-colour shift)   6 miscellaneous (bit 0 graphics,
//   bit 1 chain odd/even, bits 2-3 memory map)   7 colour don't care   8 bit mask
#include "platform/vga/adapter.h"

namespace vga {

void GcWrite(Adapter& a, std::uint16_t port, std::uint8_t value) {
  if (port == 0x3CE) {
    a.gc.index = value & 0x0F;
  } else if (a.gc.index < kGcRegs) {
    a.gc.reg[a.gc.index] = value;
  }
}

std::uint8_t GcRead(const Adapter& a, std::uint16_t port) {
  if (port == 0x3CE) return a.gc.index;
  return a.gc.index < kGcRegs ? a.gc.reg[a.gc.index] : 0xFF;
}

}  // namespace vga
