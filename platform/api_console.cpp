// The program-facing console calls, on the current machine's console: every output and key
// read is followed by the Ctrl-Break check.
#include "platform/api.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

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
  m.console.currentAttr = platform::ConsoleAttributeAt(m, ConColumn(), ConRow()) & 0x7F;
  m.console.pendingScan = -1;
}

void ConMoveTo(int col, int row) {
  if (col < 1 || col > platform::kTextColumns || row < 1 || row > platform::kTextRows) return;
  platform::ConsoleMoveTo(CurrentMachine(), col, row);
}

int ConColumn() { return platform::ConsoleColumn(CurrentMachine()); }
int ConRow() { return platform::ConsoleRow(CurrentMachine()); }

void ConClear() {
  Machine& m = CurrentMachine();
  platform::ConsoleClear(m);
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
