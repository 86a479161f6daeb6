// DAC, ports 0x3C6 (pixel mask), 0x3C7 (read index; reading it gives the DAC state),
// 0x3C8 (write index) and 0x3C9 (data). Read and write indices are separate; each advances
// after its third component. Components are 6 bits.
#include "platform/vga/adapter.h"

namespace vga {

void DacWrite(Adapter& a, std::uint16_t port, std::uint8_t value) {
  Dac& d = a.dac;
  switch (port) {
    case 0x3C6:
      d.pelMask = value;
      break;
    case 0x3C7:
      d.readIndex = value;
      d.readComponent = 0;
      d.lastWasRead = true;
      break;
    case 0x3C8:
      d.writeIndex = value;
      d.writeComponent = 0;
      d.lastWasRead = false;
      break;
    case 0x3C9:
      d.pending[d.writeComponent] = value & 0x3F;
      if (++d.writeComponent == 3) {
        d.entries[d.writeIndex] = d.pending;
        ++d.writeIndex;
        d.writeComponent = 0;
      }
      break;
    default:
      break;
  }
}

std::uint8_t DacRead(Adapter& a, std::uint16_t port) {
  Dac& d = a.dac;
  switch (port) {
    case 0x3C6:
      return d.pelMask;
    case 0x3C7:
      return d.lastWasRead ? 0x03 : 0x00;
    case 0x3C8:
      return d.writeIndex;
    case 0x3C9: {
      const std::uint8_t v = d.entries[d.readIndex][d.readComponent];
      if (++d.readComponent == 3) {
        ++d.readIndex;
        d.readComponent = 0;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

}  // namespace vga
