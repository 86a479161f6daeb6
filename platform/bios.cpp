#include "platform/bios.h"

#include <algorithm>

#include "platform/bios_tables.h"
#include "platform/machine.h"

namespace platform {

namespace {

void LoadRegisters(vga::Adapter& a, const ModeTable& t) {
  a.miscOutput = t.misc;
  a.seq.reg = t.seq;
  a.crtc.reg = t.crtc;  // written whole: the BIOS unlocks registers 0-7 around this
  a.gc.reg = t.gc;
  a.attr.reg = t.attr;
  a.attr.index = 0x20;  // palette address source set: video on
  a.attr.expectData = false;
  a.dac.pelMask = 0xFF;
  a.dac.writeIndex = a.dac.readIndex = 0;
  a.dac.writeComponent = a.dac.readComponent = 0;
}

void LoadDac(vga::Adapter& a, const DacTable& t) { a.dac.entries = t; }

void LoadRomFont(vga::Adapter& a) {
  std::uint8_t* plane2 = a.Plane(2);
  for (int c = 0; c < 256; ++c) {
    std::copy_n(kRomFont8x16.begin() + c * 16, 16, plane2 + c * 32);
  }
}

bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

int CellHeight(const vga::Adapter& a) { return (a.crtc.reg[vga::crtc::kMaxScanLine] & vga::crtc::kLineMask) + 1; }

}  // namespace

CursorLines ScaleCursorShape(std::uint8_t start, std::uint8_t end, int cellHeight) {
  if (start & 0x20) return {start, end};  // hidden: the CRT controller's disable bit
  const int last = cellHeight - 1;
  if (cellHeight <= 8 || start > 7 || end > 7) return {start, end};
  // An 8-line (CGA style) shape on a taller cell, scaled as VGA BIOSes do.
  int s = start, e = end;
  if (e < s) {
    if (e != 0) {
      s = e;
      e = last;
    }
  } else if (e <= 3) {
    // a cursor in the top half stays where it is
  } else if (s + 2 < e) {
    // a tall cursor reaches the bottom; one starting low becomes the lower half
    if (s > 2) s = cellHeight / 2;
    e = last;
  } else {
    // a thin cursor near the bottom keeps its thickness at the bottom of the cell
    s = s - e + last;
    e = last;
    if (cellHeight > 12) {
      --s;
      --e;
    }
  }
  return {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(e)};
}

void BiosSetCursorShape(Machine& m, std::uint8_t start, std::uint8_t end) {
  m.bios.cursorType = static_cast<std::uint16_t>((start << 8) | end);
  if (!IsTextMode(m.bios.mode)) return;
  const CursorLines c = ScaleCursorShape(start, end, CellHeight(m.adapter));
  m.adapter.crtc.reg[vga::crtc::kCursorStart] = c.start;
  m.adapter.crtc.reg[vga::crtc::kCursorEnd] = c.end;
}

void BiosSetCursorPos(Machine& m, std::uint8_t col, std::uint8_t row) {
  m.bios.cursorCol = col;
  m.bios.cursorRow = row;
  const std::uint16_t at = static_cast<std::uint16_t>(row * 80 + col);  // text shown 80 cells wide
  m.adapter.crtc.reg[vga::crtc::kCursorHigh] = static_cast<std::uint8_t>(at >> 8);
  m.adapter.crtc.reg[vga::crtc::kCursorLow] = static_cast<std::uint8_t>(at & 0xFF);
}

namespace {
// Monochrome mode 7 keeps its text memory at B000.
void MapMonochromeMemory(vga::Adapter& a) { a.gc.reg[vga::gc::kMiscellaneous] = vga::gc::kMapMonochromeText; }
}  // namespace

void BiosRecordTextMode(Machine& m, std::uint8_t mode) {
  m.bios.mode = mode;
  if (mode == 7) MapMonochromeMemory(m.adapter);
}

// Modes 3 and 0x13 are programmed from their tables. The other text modes (0, 1, 2, 7) are
// recorded by number, so that a program can find them, and shown with mode 3's registers.
void BiosSetMode(Machine& m, std::uint8_t al) {
  vga::Adapter& a = m.adapter;
  const std::uint8_t mode = al & 0x7F;
  const bool clear = !(al & 0x80);
  const bool graphics = mode == 0x13;
  LoadRegisters(a, graphics ? kMode13 : kMode03);
  if (mode == 7) MapMonochromeMemory(a);
  if (clear) {
    if (graphics) {
      std::fill(a.planes.begin(), a.planes.end(), 0);
      ++a.memoryWrites;  // written whole, not through Plane()
    } else {
      for (int off = 0; off < 0x8000; off += 2) {
        a.Plane(0)[off] = 0x20;
        a.Plane(1)[off] = 0x07;
      }
    }
  }
  if (!graphics) LoadRomFont(a);
  LoadDac(a, graphics ? Mode13Dac() : TextModeDac());
  m.bios.mode = mode;
  m.bios.columns = (mode == 0 || mode == 1) ? 40 : (graphics ? 40 : 80);
  BiosSetCursorPos(m, 0, 0);
  m.bios.cursorType = 0x0607;
  a.crtc.reg[vga::crtc::kStartHigh] = a.crtc.reg[vga::crtc::kStartLow] = 0;
}

void BiosVideo(Machine& m, BiosRegs& r) {
  switch (r.ah) {
    case 0x00:
      BiosSetMode(m, r.al);
      break;
    case 0x01:
      BiosSetCursorShape(m, r.ch, r.cl);
      break;
    case 0x02:
      BiosSetCursorPos(m, r.dl, r.dh);
      break;
    case 0x03:
      r.dh = m.bios.cursorRow;
      r.dl = m.bios.cursorCol;
      r.ch = static_cast<std::uint8_t>(m.bios.cursorType >> 8);
      r.cl = static_cast<std::uint8_t>(m.bios.cursorType & 0xFF);
      break;
    case 0x0F:
      r.al = m.bios.mode;
      r.ah = m.bios.columns;
      r.bh = 0;
      break;
    default:
      break;
  }
}

}  // namespace platform
