/*
 * Writes text straight into text memory through the adapter's memory map, keeping the cursor only
 * in the BIOS state, so every move goes through BiosSetCursorPos and updates the CRT cursor
 * registers. ConsolePutRaw puts one byte and advances, wrapping at column 80 and scrolling at row
 * 25 by copying rows up; control bytes only move the cursor or ring the host bell. CheckBreak and
 * OnBreakRequest both end the program through ConsoleBreak when the keyboard's break flag is set,
 * which writes "^C" to the screen and to the host's standard output.
 */
#include "platform/console.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

namespace platform {

namespace {

std::uint32_t TextBase(const Machine& m) { return m.bios.mode == 7 ? kMonoTextBase : kColourTextBase; }

// A 1-based cell to an address: two bytes a cell, character then attribute; e.g. column 3 of row 2
// is kTextRowBytes + 4 past the base.
std::uint32_t CellAddress(const Machine& m, int col, int row) {
  return TextBase(m) + static_cast<std::uint32_t>((row - 1) * kTextRowBytes + (col - 1) * 2);
}

void PutCell(Machine& m, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  const std::uint32_t at = CellAddress(m, col, row);
  vga::MemWrite(m.adapter, at, ch);
  vga::MemWrite(m.adapter, at + 1, attr);
}

// Copying top-down reads every row before it is overwritten; the freed bottom row is blanked in
// the current attribute.
void ScrollUp(Machine& m) {
  for (int row = 1; row < kTextRows; ++row) {
    for (int col = 1; col <= kTextColumns; ++col) {
      const std::uint32_t from = CellAddress(m, col, row + 1);
      const std::uint8_t ch = vga::MemRead(m.adapter, from);
      const std::uint8_t attr = vga::MemRead(m.adapter, from + 1);
      PutCell(m, col, row, ch, attr);
    }
  }
  for (int col = 1; col <= kTextColumns; ++col) PutCell(m, col, kTextRows, ' ', m.console.currentAttr);
}

void LineFeed(Machine& m) {
  if (ConsoleRow(m) == kTextRows) {
    ScrollUp(m);
  } else {
    ConsoleMoveTo(m, ConsoleColumn(m), ConsoleRow(m) + 1);
  }
}

}  // namespace

int ConsoleColumn(const Machine& m) { return m.bios.cursorCol + 1; }
int ConsoleRow(const Machine& m) { return m.bios.cursorRow + 1; }

void ConsoleMoveTo(Machine& m, int col, int row) {
  BiosSetCursorPos(m, static_cast<std::uint8_t>(col - 1), static_cast<std::uint8_t>(row - 1));
}

void ConsolePutRaw(Machine& m, std::uint8_t byte) {
  const int col = ConsoleColumn(m), row = ConsoleRow(m);
  switch (byte) {
    case 7:
      if (m.host) m.host->OnBell();
      return;
    case 8:
      if (col > 1) ConsoleMoveTo(m, col - 1, row);
      return;
    case 10:
      LineFeed(m);
      return;
    case 13:
      ConsoleMoveTo(m, 1, row);
      return;
    default:
      break;
  }
  PutCell(m, col, row, byte, m.console.currentAttr);
  // At column 80 the cursor wraps to column 1 and feeds a line, scrolling when it is on row 25.
  if (col < kTextColumns) {
    ConsoleMoveTo(m, col + 1, row);
  } else {
    ConsoleMoveTo(m, 1, row);
    LineFeed(m);
  }
}

void ConsoleClear(Machine& m) {
  for (int row = 1; row <= kTextRows; ++row) {
    for (int col = 1; col <= kTextColumns; ++col) PutCell(m, col, row, ' ', m.console.currentAttr);
  }
  ConsoleMoveTo(m, 1, 1);
}

std::uint8_t ConsoleAttributeAt(Machine& m, int col, int row) {
  return vga::MemRead(m.adapter, CellAddress(m, col, row) + 1);
}

void WriteStandardOutput(Machine& m, std::string_view text) {
  for (unsigned char c : text) ConsolePutRaw(m, c);
  m.WriteStdout(text);
}

void CheckBreak(Machine& m) {
  if (m.keyboard.breakFlag) ConsoleBreak(m);
}

void ConsoleBreak(Machine& m) {
  m.keyboard.breakFlag = false;
  m.keyboard.Clear();
  // A scan code still owed by ConReadKey is dropped along with the buffered keys.
  m.console.pendingScan = -1;
  WriteStandardOutput(m, "^C\r\n");
  EndProgram(255);
}

void OnBreakRequest(Machine& m) {
  if (m.keyboard.breakFlag) ConsoleBreak(m);
}

CellView ScreenCell(const Machine& m, int col, int row) {
  const std::uint32_t off = static_cast<std::uint32_t>((row - 1) * kTextRowBytes + (col - 1) * 2);
  return {m.adapter.Plane(0)[off], m.adapter.Plane(1)[off]};
}

}  // namespace platform
