// Keys of a US-layout PC keyboard as the BIOS reports them: character byte, BIOS scan code
// and the set-1 make code the keyboard controller shows on port 0x60. Front-ends translate
// host keys through these tables.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// Set-1 make codes of keys that type nothing by themselves. Ctrl+Break sends Scroll Lock's.
inline constexpr std::uint8_t kMakeCtrl = 0x1D;
inline constexpr std::uint8_t kMakeLeftShift = 0x2A;
inline constexpr std::uint8_t kMakeRightShift = 0x36;
inline constexpr std::uint8_t kMakeAlt = 0x38;
inline constexpr std::uint8_t kMakeCapsLock = 0x3A;
inline constexpr std::uint8_t kMakeNumLock = 0x45;
inline constexpr std::uint8_t kMakeScrollLock = 0x46;
inline constexpr std::uint8_t kMakeIntlBackslash = 0x56;

// The keypad's make codes: its digit keys share the codes of the keys they double as (7 Home,
// 8 Up, 9 PgUp, 4 Left, 6 Right, 1 End, 2 Down, 3 PgDn, 0 Ins, . Del); these are the rest.
inline constexpr std::uint8_t kMakeKeypadMultiply = 0x37;
inline constexpr std::uint8_t kMakeKeypadMinus = 0x4A;
inline constexpr std::uint8_t kMakeKeypad5 = 0x4C;
inline constexpr std::uint8_t kMakeKeypadPlus = 0x4E;

// A named key: Enter, Esc, Tab, Bksp, Up, Down, Left, Right, Home, End, Ins, Del, PgUp, PgDn,
// F1..F12, C-Left, C-Right, C-a..C-z, C-Break.
std::optional<KeyStroke> KeyForName(std::string_view name);

// The key that types `c` (a Unicode character): ASCII through the US layout, control bytes
// as Ctrl+letter, other characters as their code page 437 byte entered with scan code 0 (the
// Alt+numpad way). Empty when code page 437 has no such character.
std::optional<KeyStroke> KeyForChar(char32_t c);

}  // namespace platform
