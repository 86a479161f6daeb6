// Keyboard events of a web page as the PC sees them. The page reports every keydown and keyup
// with its KeyboardEvent.code (the physical key), .key (what it types or means) and modifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// What the page does with a key while the picture has the focus (the values are what
// vga_key returns to the page's script).
enum class PageKeyUse {
  // Left to the browser, not given to the PC: Tab and Shift+Tab (focus), F1..F12 (reload,
  // full screen, developer tools), anything with the system key, Ctrl with anything but A, C,
  // Break and the arrows (Ctrl+R, Ctrl+L, Ctrl+F, Ctrl+Shift+I...), Alt with anything but
  // Enter and Pause (Alt+Left...), and keys the PC does not have.
  Browser = 0,
  Pc = 1,          // given to the PC (see MapPageKey)
  FullScreen = 2,  // Alt+Enter
  Screenshot = 3,  // Ctrl+F5
  Pause = 4,       // Pause or Alt+Pause (Ctrl+Pause is Ctrl-Break, for the PC)
};
// The programs need none of the keys left to the browser: appform's menu reads Up, Down and
// Enter, its fields typed characters, the editing keys, Escape and Enter, its last prompt
// Enter, and the intro Escape.
PageKeyUse ClassifyPageKey(std::string_view code, std::string_view key, int modifiers);

// Text the page received as text (a phone's keyboard, an input method, a paste): the key that
// types each character, through KeyForChar, with the make code of its key. A line break is
// Enter; other control characters and characters code page 437 lacks type nothing.
std::vector<PageKey> PageKeysForText(std::string_view utf8);

}  // namespace platform
