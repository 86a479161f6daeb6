// The one-line editor of the application form and the three cursor shapes.
#pragma once

#include <cstdint>

#include "common/types.h"

// Edits a line that starts empty at the cursor, at most maxLen bytes; returns the text on
// Enter and the empty text on Escape.
ShortStr<79> EditLine(std::uint8_t maxLen);

void HideCursor();       // CX 0x2607: not shown
void UnderlineCursor();  // CX 0x0607: scan lines 6-7
void BlockCursor();      // CX 0x0007: scan lines 0-7
