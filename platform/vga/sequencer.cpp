// Sequencer, ports 0x3C4 (index) and 0x3C5 (data).
//   0 reset            1 clocking mode (bit 0: 8-dot characters)   2 map mask (planes written)
//   3 character map select (text font blocks A and B)              4 memory mode (bit 2: odd/even
//   off, bit 3: chain-4)
#include "platform/vga/adapter.h"

namespace vga {

void SeqWrite(Adapter& a, std::uint16_t port, std::uint8_t value) {
  if (port == 0x3C4) {
    a.seq.index = value & 0x07;
  } else if (a.seq.index < kSeqRegs) {
    a.seq.reg[a.seq.index] = value;
  }
}

std::uint8_t SeqRead(const Adapter& a, std::uint16_t port) {
  if (port == 0x3C4) return a.seq.index;
  return a.seq.index < kSeqRegs ? a.seq.reg[a.seq.index] : 0xFF;
}

}  // namespace vga
