// Port decoding for the adapter: which register group answers which port.
//   0x3C0/0x3C1 attribute   0x3C2 miscellaneous output (write)   0x3CC miscellaneous (read)
//   0x3C4/0x3C5 sequencer   0x3C6-0x3C9 DAC   0x3CE/0x3CF graphics controller
//   0x3D4/0x3D5 (0x3B4/0x3B5) CRT controller
#include "platform/vga/adapter.h"

namespace vga {

namespace {
bool ColourAddressing(const Adapter& a) { return (a.miscOutput & 0x01) != 0; }
bool IsCrtcPort(const Adapter& a, std::uint16_t port) {
  const std::uint16_t base = ColourAddressing(a) ? 0x3D4 : 0x3B4;
  return port == base || port == base + 1;
}
}  // namespace

void PortWrite(Adapter& a, std::uint16_t port, std::uint8_t value) {
  if (IsCrtcPort(a, port)) return CrtcWrite(a, port, value);
  switch (port) {
    case 0x3C0:
      return AttrWrite(a, value);
    case 0x3C2:
      a.miscOutput = value;
      return;
    case 0x3C4:
    case 0x3C5:
      return SeqWrite(a, port, value);
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return DacWrite(a, port, value);
    case 0x3CE:
    case 0x3CF:
      return GcWrite(a, port, value);
    default:
      return;
  }
}

std::uint8_t PortRead(Adapter& a, std::uint16_t port) {
  if (IsCrtcPort(a, port)) return CrtcRead(a, port);
  switch (port) {
    case 0x3C0:
      return a.attr.index;
    case 0x3C1:
      return AttrReadData(a);
    case 0x3CC:
      return a.miscOutput;
    case 0x3C4:
    case 0x3C5:
      return SeqRead(a, port);
    case 0x3C6:
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return DacRead(a, port);
    case 0x3CE:
    case 0x3CF:
      return GcRead(a, port);
    default:
      return 0xFF;
  }
}

}  // namespace vga
