// The video BIOS (interrupt 10h) of the emulated machine: mode set with the standard register
// tables, default palettes and the ROM font, cursor shape and position, mode query.
#pragma once

#include <cstdint>

#include "platform/bios_regs.h"

namespace platform {

class Machine;

void BiosVideo(Machine& m, BiosRegs& regs);
void BiosSetMode(Machine& m, std::uint8_t al);
// Records a text mode by number (0, 1, 2, 3 or 7) over the registers as they stand, as a mode
// set by the user before the program started; mode 7's text memory is mapped at B000.
void BiosRecordTextMode(Machine& m, std::uint8_t mode);
void BiosSetCursorShape(Machine& m, std::uint8_t start, std::uint8_t end);
void BiosSetCursorPos(Machine& m, std::uint8_t col, std::uint8_t row);  // 0-based

// The CRT cursor start and end lines that a BIOS cursor-shape request produces for a cell of
// `cellHeight` scan lines: 8-line shapes are scaled to taller cells, a start line with bit 5
// set hides the cursor.
struct CursorLines {
  std::uint8_t start, end;
};
CursorLines ScaleCursorShape(std::uint8_t start, std::uint8_t end, int cellHeight);

}  // namespace platform
