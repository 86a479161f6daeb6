// The text console: an 80x25 window over colour text memory, written cell by cell in
// CurrentAttr, with wrapping, scrolling and control bytes; keys through the BIOS; Ctrl-Break
// acted on after every output and key read.
#include <cstdint>

#include "common/types.h"

#include "platform/api.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace platform {

namespace {

constexpr std::uint32_t kColourText = 0xB8000;

std::uint32_t TextBase(const Machine& m) { return m.bios.mode == 7 ? 0xB0000 : kColourText; }

std::uint32_t CellAddress(const Machine& m, int col, int row) {
  return TextBase(m) + static_cast<std::uint32_t>((row - 1) * 160 + (col - 1) * 2);
}

void PutCell(Machine& m, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  const std::uint32_t at = CellAddress(m, col, row);
  vga::MemWrite(m.adapter, at, ch);
  vga::MemWrite(m.adapter, at + 1, attr);
}

void ScrollUp(Machine& m) {
  for (int row = 1; row < kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const std::uint32_t from = CellAddress(m, col, row + 1);
      const std::uint8_t ch = vga::MemRead(m.adapter, from);
      const std::uint8_t attr = vga::MemRead(m.adapter, from + 1);
      PutCell(m, col, row, ch, attr);
    }
  }
  for (int col = 1; col <= kScreenColumns; ++col) PutCell(m, col, kScreenRows, ' ', m.console.currentAttr);
}

int Col(const Machine& m) { return m.bios.cursorCol + 1; }
int Row(const Machine& m) { return m.bios.cursorRow + 1; }
void MoveTo(Machine& m, int col, int row) {
  BiosSetCursorPos(m, static_cast<std::uint8_t>(col - 1), static_cast<std::uint8_t>(row - 1));
}

void LineFeed(Machine& m) {
  if (Row(m) == kScreenRows) {
    ScrollUp(m);
  } else {
    MoveTo(m, Col(m), Row(m) + 1);
  }
}

void CheckBreak(Machine& m) {
  if (m.keyboard.breakFlag) ConsoleBreak(m);
}

}  // namespace

void ConsolePutRaw(Machine& m, std::uint8_t byte) {
  switch (byte) {
    case 7:
      if (m.host) m.host->OnBell();
      return;
    case 8:
      if (Col(m) > 1) MoveTo(m, Col(m) - 1, Row(m));
      return;
    case 10:
      LineFeed(m);
      return;
    case 13:
      MoveTo(m, 1, Row(m));
      return;
    default:
      break;
  }
  PutCell(m, Col(m), Row(m), byte, m.console.currentAttr);
  if (Col(m) < kScreenColumns) {
    MoveTo(m, Col(m) + 1, Row(m));
  } else {
    MoveTo(m, 1, Row(m));
    LineFeed(m);
  }
}

void ConsoleBreak(Machine& m) {
  m.keyboard.breakFlag = false;
  m.keyboard.Clear();
  m.console.pendingScan = -1;
  constexpr std::string_view kBreak = "^C\r\n";
  for (char c : kBreak) ConsolePutRaw(m, static_cast<std::uint8_t>(c));
  m.WriteStdout(kBreak);
  EndProgram(255);
}

void OnBreakRequest(Machine& m) {
  if (m.keyboard.breakFlag) ConsoleBreak(m);
}

CellView ScreenCell(const Machine& m, int col, int row) {
  const std::uint32_t off = static_cast<std::uint32_t>((row - 1) * 160 + (col - 1) * 2);
  return {m.adapter.Plane(0)[off], m.adapter.Plane(1)[off]};
}

}  // namespace platform

using platform::CurrentMachine;
using platform::Machine;

// At start-up the console makes sure of a text mode it can use (0-3 or 7, else mode 3) and
// takes CurrentAttr from the cell under the cursor, blink bit cleared.
void ConsoleInit() {
  Machine& m = CurrentMachine();
  BiosRegs r;
  r.ah = 0x0F;
  BiosVideoCall(r);
  if (!(r.al <= 3 || r.al == 7)) SetVideoMode(3);
  const std::uint32_t at = platform::CellAddress(m, ConColumn(), ConRow());
  m.console.currentAttr = vga::MemRead(m.adapter, at + 1) & 0x7F;
  m.console.pendingScan = -1;
}

void ConMoveTo(int col, int row) {
  if (col < 1 || col > kScreenColumns || row < 1 || row > kScreenRows) return;
  platform::MoveTo(CurrentMachine(), col, row);
}

int ConColumn() { return platform::Col(CurrentMachine()); }
int ConRow() { return platform::Row(CurrentMachine()); }

void ConClear() {
  Machine& m = CurrentMachine();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) platform::PutCell(m, col, row, ' ', m.console.currentAttr);
  }
  platform::MoveTo(m, 1, 1);
  platform::CheckBreak(m);
}

void ConSetFore(std::uint8_t c) {
  Machine& m = CurrentMachine();
  if (c & 0xF0) c = static_cast<std::uint8_t>((c & 0x0F) | 0x80);
  m.console.currentAttr = static_cast<std::uint8_t>((m.console.currentAttr & 0x70) | c);
}

void ConSetBack(std::uint8_t c) {
  Machine& m = CurrentMachine();
  m.console.currentAttr = static_cast<std::uint8_t>((m.console.currentAttr & 0x8F) | ((c & 7) << 4));
}

std::uint8_t CurrentAttr() { return CurrentMachine().console.currentAttr; }

void ConWrite(std::uint8_t byte) {
  Machine& m = CurrentMachine();
  platform::ConsolePutRaw(m, byte);
  platform::CheckBreak(m);
}

void ConWrite(std::string_view bytes) {
  Machine& m = CurrentMachine();
  for (unsigned char c : bytes) platform::ConsolePutRaw(m, c);
  platform::CheckBreak(m);
}

void ConNewLine() { ConWrite(std::string_view("\r\n")); }

std::uint8_t ConReadKey() {
  Machine& m = CurrentMachine();
  std::uint8_t result;
  if (m.console.pendingScan >= 0) {
    result = static_cast<std::uint8_t>(m.console.pendingScan);
    m.console.pendingScan = -1;
  } else {
    const std::uint16_t key = m.BiosReadKey();
    result = static_cast<std::uint8_t>(key & 0xFF);
    if (result == 0) m.console.pendingScan = key >> 8;
  }
  platform::CheckBreak(m);
  return result;
}
