// Keyboard events of a web page as the PC sees them. The page reports every keydown and keyup
// with its KeyboardEvent.code (the physical key), .key (what it types or means) and modifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// A keyboard event of the page as the PC sees it: the set-1 make code of the physical key (0
// when the PC has no such key) and the key that goes into the BIOS buffer on a press, if any.
struct PageKey {
  std::uint8_t make = 0;
  std::optional<KeyStroke> key;
};

// Modifier bits of a page keyboard event.
inline constexpr int kPageShift = 1, kPageCtrl = 2, kPageAlt = 4, kPageMeta = 8, kPageAltGraph = 16;

// Maps a keydown (`down`) or keyup. Keys that type no text (Enter, Esc, Tab, Backspace, arrows,
// Home, End, Ins, Del, PgUp, PgDn, F-keys, Ctrl+arrows, Ctrl+letters, Ctrl+Break) are named
// through KeyForName, as the window front-end names them; a typed character goes through
// KeyForChar, which gives characters beyond ASCII their code page 437 byte. A keyup puts
// nothing into the buffer.
PageKey MapPageKey(bool down, std::string_view code, std::string_view key, int modifiers);

}  // namespace platform
