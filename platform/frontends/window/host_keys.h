// The window's keys: which host key combinations belong to the window itself (full screen,
// screenshot, recording, pause) and never reach the program, and how every other physical key
// becomes the PC's make code on port 0x60 and, where it types something, a BIOS key (US
// layout, through the shared key table keys.h).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace platform {

enum class HostKey {
  Program,     // not a host key: the program's
  FullScreen,  // Alt+Enter
  Screenshot,  // Ctrl+F5
  Record,      // Ctrl+Alt+F5, or Ctrl+Shift+F5 where the system keeps Ctrl+Alt+F5: recording on/off
  Pause,       // Pause or Alt+Pause (Ctrl+Pause is Ctrl-Break, the program's)
};
HostKey HostKeyOf(const SDL_Keysym& k);

// True for Shift, Ctrl, Alt, the GUI keys and the lock keys: keys that only change others.
bool IsModifier(SDL_Scancode s);

// Set-1 make code of a physical key, for port 0x60; 0 for keys the PC keyboard lacks.
std::uint8_t MakeCode(SDL_Scancode s);

// The BIOS key for a key that types no text (or a Ctrl combination); empty for keys whose
// character arrives as text input.
std::optional<KeyStroke> KeyFor(const SDL_Keysym& k);

}  // namespace platform
