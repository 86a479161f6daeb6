// The program-facing port, memory, BIOS and interrupt calls, acting on the current machine.
#include "platform/api.h"

#include "platform/bios.h"
#include "platform/machine.h"

using platform::CurrentMachine;

void PortOut8(std::uint16_t port, std::uint8_t value) { CurrentMachine().Out8(port, value); }

std::uint8_t PortIn8(std::uint16_t port) { return CurrentMachine().In8(port); }

// Two byte writes, low byte first: 0x0C34 to port 0x3D4 puts 0x34 at 0x3D4, then 0x0C at 0x3D5, so
// an index/data pair gets its index before its value.
void PortOut16(std::uint16_t port, std::uint16_t word) {
  platform::Machine& m = CurrentMachine();
  m.Out8(port, static_cast<std::uint8_t>(word & 0xFF));
  m.Out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(word >> 8));
}

// Only a flag on the current machine is changed here.
void DisableInterrupts() { CurrentMachine().interruptsEnabled = false; }

void EnableInterrupts() { CurrentMachine().interruptsEnabled = true; }

namespace {
// Real-mode address: segment times 16 plus offset, e.g. A000:0010 gives 0xA0010.
std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
  return (static_cast<std::uint32_t>(segment) << 4) + offset;
}
}  // namespace

std::uint8_t MemWindow::Read8(std::uint16_t offset) const {
  return vga::MemRead(CurrentMachine().adapter, Linear(segment, offset));
}

void MemWindow::Write8(std::uint16_t offset, std::uint8_t value) const {
  vga::MemWrite(CurrentMachine().adapter, Linear(segment, offset), value);
}

// The high byte's offset wraps within the 64 KiB window: offset 0xFFFF puts it at offset 0.
void MemWindow::Write16(std::uint16_t offset, std::uint16_t value) const {
  vga::Adapter& a = CurrentMachine().adapter;
  vga::MemWrite(a, Linear(segment, offset), static_cast<std::uint8_t>(value & 0xFF));
  vga::MemWrite(a, Linear(segment, static_cast<std::uint16_t>(offset + 1)), static_cast<std::uint8_t>(value >> 8));
}

// Dispatches on AH; a function the BIOS does not know leaves the registers as they were.
void BiosVideoCall(BiosRegs& regs) { platform::BiosVideo(CurrentMachine(), regs); }
