// Console internals shared with the DOS layer.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// Puts one byte on the screen at the cursor in CurrentAttr, acting on control bytes, without
// the Ctrl-Break check (DOS standard output on the way out of a program).
void ConsolePutRaw(Machine& m, std::uint8_t byte);

// Ctrl-Break: the keyboard buffer is emptied, "^C" and a new line go to DOS standard output
// (the screen and the host) and the program ends with exit code 255. Nothing the program
// changed is put back. The console calls it when it notices a break; a front-end calls it to
// end a run at once (a second close request, a second Ctrl+C).
[[noreturn]] void ConsoleBreak(Machine& m);

// Front-ends call this when the user asks for Ctrl-Break (Ctrl+C, Ctrl+Break, the close
// button), before handing the key to the machine. The first request goes to the program,
// which notices it at its next key read or console output; a second one while the first is
// still unnoticed ends the run at once through ConsoleBreak, so that a program that reads no
// keys (the intro) can still be stopped.
void OnBreakRequest(Machine& m);

// The cell of text memory at 1-based (col, row), read straight from planes 0 and 1.
struct CellView {
  std::uint8_t ch, attr;
};
CellView ScreenCell(const Machine& m, int col, int row);

}  // namespace platform
