// Pipe colour codes: a bar and two upper-case hexadecimal digits (background, then
// foreground) switch the colour of everything written after them.
#pragma once

#include <cstdint>

#include "common/types.h"

void WritePiped(const ShortStr<255>& text);
void WritePipedLine(const ShortStr<255>& text);
void ApplyPipeCode(std::uint8_t background, std::uint8_t foreground);
