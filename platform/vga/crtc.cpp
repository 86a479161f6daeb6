// CRT controller, ports 0x3D4 (index) and 0x3D5 (data); 0x3B4/0x3B5 when the miscellaneous
// output register selects monochrome addressing.
//   0x01 horizontal display end   0x07 overflow   0x09 maximum scan line (bits 0-4, bit 7 double
//   scan)   0x0A/0x0B cursor start (bit 5 hides) and end   0x0C/0x0D start address high/low
//   0x0E/0x0F cursor location   0x11 vertical retrace end (bit 7 protects registers 0-7)
//   0x12 vertical display end   0x13 offset   0x14 underline location (bit 6 double-word)
//   0x17 mode control (bit 6 byte mode)
#include "platform/vga/adapter.h"

namespace vga {

void CrtcWrite(Adapter& a, std::uint16_t port, std::uint8_t value) {
  if ((port & 0x0F) == 0x04) {
    a.crtc.index = value & 0x1F;
    return;
  }
  const std::uint8_t i = a.crtc.index;
  if (i >= kCrtcRegs) return;
  const bool protect = (a.crtc.reg[crtc::kVerticalRetraceEnd] & 0x80) != 0;
  if (protect && i <= 0x07) {
    // With protection on, only the line compare bit of the overflow register stays writable.
    if (i == crtc::kOverflow) a.crtc.reg[i] = static_cast<std::uint8_t>((a.crtc.reg[i] & ~0x10) | (value & 0x10));
    return;
  }
  a.crtc.reg[i] = value;
}

std::uint8_t CrtcRead(const Adapter& a, std::uint16_t port) {
  if ((port & 0x0F) == 0x04) return a.crtc.index;
  return a.crtc.index < kCrtcRegs ? a.crtc.reg[a.crtc.index] : 0xFF;
}

std::uint16_t CrtcStartAddress(const Adapter& a) {
  return static_cast<std::uint16_t>((a.crtc.reg[crtc::kStartHigh] << 8) | a.crtc.reg[crtc::kStartLow]);
}

void LatchStartAddress(Adapter& a) { a.latchedStart = CrtcStartAddress(a); }

}  // namespace vga
