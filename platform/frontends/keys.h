// Keys of a US-layout PC keyboard as the BIOS reports them: character byte, BIOS scan code
// and the set-1 make code the keyboard controller shows on port 0x60. Front-ends translate
// host keys through these tables.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// A named key: Enter, Esc, Tab, Bksp, Up, Down, Left, Right, Home, End, Ins, Del, PgUp, PgDn,
// F1..F12, C-Left, C-Right, C-a..C-z, C-Break.
std::optional<KeyStroke> KeyForName(std::string_view name);

// The key that types `c` (a Unicode character): ASCII through the US layout, control bytes
// as Ctrl+letter, other characters as their code page 437 byte entered with scan code 0 (the
// Alt+numpad way). Empty when code page 437 has no such character.
std::optional<KeyStroke> KeyForChar(char32_t c);

}  // namespace platform
