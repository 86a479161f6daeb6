/*
 * Translates SDL keyboard events for the window. HostKeyOf decides whether a press belongs to the
 * window (full screen, screenshot, recording, pause) or to the program. MakeCode gives a physical
 * key the PC make code of its US-layout position. KeyFor gives the keystroke to buffer for keys
 * that have one. Character keys without Ctrl and keypad digits under Num Lock yield no keystroke
 * here, only a make code. All names and codes are looked up in keys.h.
 */
#include "platform/frontends/window/host_keys.h"

#include <string>
#include <string_view>

#include "platform/frontends/keys.h"

namespace platform {

namespace {

// Physical keys that type a character on a US layout, by the character they type unshifted:
// their make code is that of the character's key (keys.h).
char UsCharacter(SDL_Scancode s) {
  // This relies on SDL numbering A to Z and 1 to 9 consecutively: SDL_SCANCODE_C is A plus 2,
  // which gives 'c'. Because 0 follows 9 in SDL, it needs its own case.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<char>('a' + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<char>('1' + (s - SDL_SCANCODE_1));
  switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SPACE: return ' ';
    case SDL_SCANCODE_MINUS: return '-';
    case SDL_SCANCODE_EQUALS: return '=';
    case SDL_SCANCODE_LEFTBRACKET: return '[';
    case SDL_SCANCODE_RIGHTBRACKET: return ']';
    case SDL_SCANCODE_BACKSLASH: return '\\';
    case SDL_SCANCODE_SEMICOLON: return ';';
    case SDL_SCANCODE_APOSTROPHE: return '\'';
    case SDL_SCANCODE_GRAVE: return '`';
    case SDL_SCANCODE_COMMA: return ',';
    case SDL_SCANCODE_PERIOD: return '.';
    case SDL_SCANCODE_SLASH: return '/';
    default: return 0;
  }
}

// The key name (keys.h) of a physical key that types nothing, or of a keypad key that doubles
// as one; empty for the others.
std::string_view KeyName(SDL_Scancode s) {
  // Keypad keys get their navigation name whatever Num Lock says, and KeyFor filters them by Num
  // Lock.
  switch (s) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return "Enter";
    case SDL_SCANCODE_ESCAPE: return "Esc";
    case SDL_SCANCODE_TAB: return "Tab";
    case SDL_SCANCODE_BACKSPACE: return "Bksp";
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return "Up";
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return "Down";
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return "Left";
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return "Right";
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return "Home";
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return "End";
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return "Ins";
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return "Del";
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return "PgUp";
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return "PgDn";
    default: break;
  }
  static const std::string_view kFunction[12] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return kFunction[s - SDL_SCANCODE_F1];
  return {};
}

}  // namespace

HostKey HostKeyOf(const SDL_Keysym& k) {
  const bool ctrl = (k.mod & KMOD_CTRL) != 0, alt = (k.mod & KMOD_ALT) != 0;
  switch (k.scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Alt+Enter goes to the window, but Ctrl+Alt+Enter still reaches the program.
      return alt && !ctrl ? HostKey::FullScreen : HostKey::Program;
    case SDL_SCANCODE_F5:
      // F5 and Alt+F5 go to the program. Ctrl+F5 takes a screenshot, and Ctrl with Alt or Shift
      // asks for recording.
      if (!ctrl) return HostKey::Program;
      // Ctrl+Shift+F5 as well: X servers and Wayland compositors on Linux take Ctrl+Alt+F5
      // for themselves (a switch to virtual terminal 5), so that it never reaches a window.
      return alt || (k.mod & KMOD_SHIFT) ? HostKey::Record : HostKey::Screenshot;
    case SDL_SCANCODE_PAUSE:
      // Ctrl+Pause is the program's Ctrl+Break (see KeyFor), so only Pause without Ctrl pauses.
      return ctrl ? HostKey::Program : HostKey::Pause;
    default:
      return HostKey::Program;
  }
}

bool IsModifier(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE: case SDL_SCANCODE_APPLICATION:
      return true;
    default:
      return false;
  }
}

std::uint8_t MakeCode(SDL_Scancode s) {
  // Order matters here: a keypad key that KeyName names, such as keypad 8, gets the make code of
  // Up rather than one of its own.
  if (const char c = UsCharacter(s)) return KeyForChar(static_cast<char32_t>(c))->make;
  if (const std::string_view name = KeyName(s); !name.empty()) return KeyForName(name)->make;
  switch (s) {
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return kMakeCtrl;
    case SDL_SCANCODE_LSHIFT: return kMakeLeftShift;
    case SDL_SCANCODE_RSHIFT: return kMakeRightShift;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return kMakeAlt;
    case SDL_SCANCODE_CAPSLOCK: return kMakeCapsLock;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kMakeNumLock;
    // Pause shares Scroll Lock's make code. Left and right Ctrl give one code, and so do left and
    // right Alt.
    case SDL_SCANCODE_SCROLLLOCK: case SDL_SCANCODE_PAUSE: return kMakeScrollLock;
    case SDL_SCANCODE_NONUSBACKSLASH: return kMakeIntlBackslash;
    case SDL_SCANCODE_KP_MULTIPLY: return kMakeKeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return kMakeKeypadMinus;
    case SDL_SCANCODE_KP_5: return kMakeKeypad5;
    case SDL_SCANCODE_KP_PLUS: return kMakeKeypadPlus;
    default: return 0;
  }
}

std::optional<KeyStroke> KeyFor(const SDL_Keysym& k) {
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  // Pause and Cancel give no keystroke alone; with Ctrl either one is Ctrl+Break.
  if (k.scancode == SDL_SCANCODE_PAUSE || k.scancode == SDL_SCANCODE_CANCEL) {
    return ctrl ? KeyForName("C-Break") : std::nullopt;
  }
  // The keypad's digit keys type their digit as text while Num Lock is on.
  const bool keypadDigit = k.scancode >= SDL_SCANCODE_KP_1 && k.scancode <= SDL_SCANCODE_KP_PERIOD &&
                           k.scancode != SDL_SCANCODE_KP_ENTER;
  // With Num Lock on, a keypad digit or point gives no keystroke here. With it off, the key falls
  // through to its navigation name below, so keypad 4 becomes Left.
  if (keypadDigit && (k.mod & KMOD_NUM)) return std::nullopt;
  if (const std::string_view name = KeyName(k.scancode); !name.empty()) {
    // Ctrl changes only the horizontal arrows; Ctrl with any other named key gives the plain key.
    if (ctrl && name == "Left") return KeyForName("C-Left");
    if (ctrl && name == "Right") return KeyForName("C-Right");
    return KeyForName(name);
  }
  if (ctrl && k.scancode >= SDL_SCANCODE_A && k.scancode <= SDL_SCANCODE_Z) {
    // Ctrl+C becomes Ctrl+Break rather than C-c. The other letters give C- followed by the letter,
    // so Ctrl+A gives C-a.
    if (k.scancode == SDL_SCANCODE_C) return KeyForName("C-Break");
    return KeyForName(std::string("C-") + static_cast<char>('a' + (k.scancode - SDL_SCANCODE_A)));
  }
  // Letters without Ctrl, digits and punctuation give no keystroke.
  return std::nullopt;
}

}  // namespace platform
