// Console internals shared with the DOS layer.
#pragma once

#include <cstdint>

namespace platform {

class Machine;

// Puts one byte on the screen at the cursor in CurrentAttr, acting on control bytes, without
// the Ctrl-Break check (DOS standard output on the way out of a program).
void ConsolePutRaw(Machine& m, std::uint8_t byte);

// The cell of text memory at 1-based (col, row), read straight from planes 0 and 1.
struct CellView {
  std::uint8_t ch, attr;
};
CellView ScreenCell(const Machine& m, int col, int row);

}  // namespace platform
