// CPU access to video memory: the memory map field picks the window, the sequencer's memory
// mode picks chain-4, odd/even or planar addressing, the map mask picks the planes written,
// read map select the plane read. Write mode 0 (rotate, set/reset, logical operation, bit
// mask through the latches) and read mode 0 are implemented; the other write and read modes
// are not used by the programs and behave as mode 0.
#include "platform/vga/adapter.h"

namespace vga {

namespace {

// Offset of `address` inside the window that the memory map field selects, or -1 outside.
long WindowOffset(const Adapter& a, std::uint32_t address) {
  static constexpr std::uint32_t kBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr std::uint32_t kSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  const int map = (a.gc.reg[gc::kMiscellaneous] >> 2) & 3;
  if (address < kBase[map] || address >= kBase[map] + kSize[map]) return -1;
  return static_cast<long>(address - kBase[map]);
}

bool Chain4(const Adapter& a) { return (a.seq.reg[seq::kMemoryMode] & seq::kChain4) != 0; }
bool OddEvenWrites(const Adapter& a) { return (a.seq.reg[seq::kMemoryMode] & seq::kOddEvenOff) == 0; }
bool OddEvenReads(const Adapter& a) { return (a.gc.reg[gc::kGraphicsMode] & gc::kOddEvenReads) != 0; }

std::uint8_t ApplyWriteMode0(const Adapter& a, int plane, std::uint8_t value) {
  const int rotate = a.gc.reg[gc::kDataRotate] & 7;
  std::uint8_t v = static_cast<std::uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  if (a.gc.reg[gc::kEnableSetReset] & (1 << plane)) v = (a.gc.reg[gc::kSetReset] & (1 << plane)) ? 0xFF : 0x00;
  const std::uint8_t latch = a.latch[plane];
  switch ((a.gc.reg[gc::kDataRotate] >> 3) & 3) {
    case 1: v &= latch; break;
    case 2: v |= latch; break;
    case 3: v ^= latch; break;
    default: break;
  }
  const std::uint8_t mask = a.gc.reg[gc::kBitMask];
  return static_cast<std::uint8_t>((v & mask) | (latch & ~mask));
}

}  // namespace

void MemWrite(Adapter& a, std::uint32_t address, std::uint8_t value) {
  const long off = WindowOffset(a, address);
  if (off < 0) return;
  std::uint8_t planes = a.seq.reg[seq::kMapMask] & 0x0F;
  std::uint32_t planeOff;
  if (Chain4(a)) {
    planes &= static_cast<std::uint8_t>(1u << (off & 3));
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFC;
  } else if (OddEvenWrites(a)) {
    planes &= (off & 1) ? 0x0A : 0x05;
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFE;
  } else {
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFF;
  }
  for (int p = 0; p < 4; ++p) {
    if (planes & (1 << p)) a.Plane(p)[planeOff] = ApplyWriteMode0(a, p, value);
  }
}

std::uint8_t MemRead(Adapter& a, std::uint32_t address) {
  const long off = WindowOffset(a, address);
  if (off < 0) return 0xFF;
  int plane;
  std::uint32_t planeOff;
  if (Chain4(a)) {
    plane = static_cast<int>(off & 3);
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFC;
  } else if (OddEvenReads(a)) {
    plane = (a.gc.reg[gc::kReadMapSelect] & 2) | static_cast<int>(off & 1);
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFE;
  } else {
    plane = a.gc.reg[gc::kReadMapSelect] & 3;
    planeOff = static_cast<std::uint32_t>(off) & 0xFFFF;
  }
  const Adapter& planes = a;  // a read leaves memory as it is
  for (int p = 0; p < 4; ++p) a.latch[p] = planes.Plane(p)[planeOff];
  return a.latch[plane];
}

}  // namespace vga
