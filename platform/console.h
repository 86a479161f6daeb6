// The text console of the machine: an 80x25 window over text memory, written cell by cell in
// the current attribute, with wrapping, scrolling and control bytes, and Ctrl-Break. The
// program-facing console calls of api.h (api_console.cpp) and the DOS layer are built on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class Machine;

// The cursor, 1-based, as the BIOS keeps it; a move goes through the BIOS cursor call.
int ConsoleColumn(const Machine& m);
int ConsoleRow(const Machine& m);
void ConsoleMoveTo(Machine& m, int col, int row);

// Puts one byte on the screen at the cursor in CurrentAttr, acting on control bytes (7 bell,
// 8 back, 10 line feed, 13 return), without the Ctrl-Break check.
void ConsolePutRaw(Machine& m, std::uint8_t byte);
// Every cell blank in CurrentAttr, cursor to (1, 1).
void ConsoleClear(Machine& m);
// The attribute byte of the cell at 1-based (col, row), through the adapter's memory map.
std::uint8_t ConsoleAttributeAt(Machine& m, int col, int row);

// Bytes to DOS standard output: the screen at the cursor and the host.
void WriteStandardOutput(Machine& m, std::string_view text);

// Acts on a Ctrl-Break the keyboard noted, if any (see ConsoleBreak).
void CheckBreak(Machine& m);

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
