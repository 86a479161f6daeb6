// The emulated VGA adapter: register files of the sequencer, graphics controller, CRT
// controller, attribute controller and DAC, 256 KiB of planar memory and the start address
// latch. The picture is always derived from this state (render.h), never from a side copy.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/vga/registers.h"

namespace vga {

inline constexpr int kPlaneSize = 0x10000;
inline constexpr int kSeqRegs = 5;
inline constexpr int kGcRegs = 9;
inline constexpr int kCrtcRegs = 25;
inline constexpr int kAttrRegs = 21;

struct Sequencer {
  std::uint8_t index = 0;
  std::array<std::uint8_t, kSeqRegs> reg{};
};

struct GraphicsController {
  std::uint8_t index = 0;
  std::array<std::uint8_t, kGcRegs> reg{};
};

struct Crtc {
  std::uint8_t index = 0;
  std::array<std::uint8_t, kCrtcRegs> reg{};
};

struct AttributeController {
  std::uint8_t index = 0;  // bits 0-4 register, bit 5 palette address source (video on)
  bool expectData = false;  // the index/data flip-flop; reading 0x3DA resets it to index
  std::array<std::uint8_t, kAttrRegs> reg{};
};

struct Dac {
  std::uint8_t writeIndex = 0;
  std::uint8_t writeComponent = 0;
  std::array<std::uint8_t, 3> pending{};
  std::uint8_t readIndex = 0;
  std::uint8_t readComponent = 0;
  std::uint8_t pelMask = 0xFF;
  bool lastWasRead = false;
  std::array<std::array<std::uint8_t, 3>, 256> entries{};
};

struct Adapter {
  std::uint8_t miscOutput = 0x67;
  Sequencer seq;
  GraphicsController gc;
  Crtc crtc;
  AttributeController attr;
  Dac dac;
  std::array<std::uint8_t, 4> latch{};
  // The start address the display scans out from; loaded from CRTC 0x0C/0x0D when a
  // vertical retrace begins.
  std::uint16_t latchedStart = 0;
  std::vector<std::uint8_t> planes = std::vector<std::uint8_t>(4 * kPlaneSize);
  // Goes up with every access that may change video memory (the writable Plane(), which
  // MemWrite uses too), so that a front-end keeping a picture knows when memory may have
  // changed without comparing all of it. Memory is written only through the writable Plane();
  // reading goes through the const one.
  std::uint64_t memoryWrites = 0;

  std::uint8_t* Plane(int p) {
    ++memoryWrites;
    return planes.data() + p * kPlaneSize;
  }
  const std::uint8_t* Plane(int p) const { return planes.data() + p * kPlaneSize; }
};

// Register groups, one file each.
void SeqWrite(Adapter& a, std::uint16_t port, std::uint8_t value);
std::uint8_t SeqRead(const Adapter& a, std::uint16_t port);
void GcWrite(Adapter& a, std::uint16_t port, std::uint8_t value);
std::uint8_t GcRead(const Adapter& a, std::uint16_t port);
void CrtcWrite(Adapter& a, std::uint16_t port, std::uint8_t value);
std::uint8_t CrtcRead(const Adapter& a, std::uint16_t port);
void AttrWrite(Adapter& a, std::uint8_t value);
std::uint8_t AttrReadData(const Adapter& a);
void DacWrite(Adapter& a, std::uint16_t port, std::uint8_t value);
std::uint8_t DacRead(Adapter& a, std::uint16_t port);

// Dispatches every adapter port except the input status register 0x3DA, whose retrace bit
// belongs to the clock (platform/machine); reading it still resets the attribute flip-flop
// through ResetAttrFlipFlop.
void PortWrite(Adapter& a, std::uint16_t port, std::uint8_t value);
std::uint8_t PortRead(Adapter& a, std::uint16_t port);
inline void ResetAttrFlipFlop(Adapter& a) { a.attr.expectData = false; }

// CPU accesses to the real-mode address range A0000..BFFFF, through the memory map,
// map mask, memory mode and read map select.
void MemWrite(Adapter& a, std::uint32_t address, std::uint8_t value);
std::uint8_t MemRead(Adapter& a, std::uint32_t address);

// Loads the CRT start address into the display latch, as happens when a retrace begins.
void LatchStartAddress(Adapter& a);
std::uint16_t CrtcStartAddress(const Adapter& a);

}  // namespace vga
