#include "platform/frontends/web/page_keys.h"

#include <array>
#include <string>
#include <utility>

#include "platform/frontends/keys.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// Keys that type nothing, by KeyboardEvent.code, with their make codes from keys.h.
struct CodeMake {
  std::string_view code;
  std::uint8_t make;
};
constexpr std::array<CodeMake, 15> kOtherMakes = {{
    {"ControlLeft", kMakeCtrl},           {"ControlRight", kMakeCtrl},      {"ShiftLeft", kMakeLeftShift},
    {"ShiftRight", kMakeRightShift},      {"AltLeft", kMakeAlt},            {"AltRight", kMakeAlt},
    {"CapsLock", kMakeCapsLock},          {"NumLock", kMakeNumLock},        {"ScrollLock", kMakeScrollLock},
    {"Pause", kMakeScrollLock},           {"IntlBackslash", kMakeIntlBackslash},
    {"NumpadMultiply", kMakeKeypadMultiply}, {"NumpadSubtract", kMakeKeypadMinus}, {"Numpad5", kMakeKeypad5},
    {"NumpadAdd", kMakeKeypadPlus},
}};

// Keys by KeyboardEvent.code that type a character on a US layout: their make code is that of
// the character's key.
constexpr std::array<std::pair<std::string_view, char>, 12> kPunctuation = {{
    {"Space", ' '},  {"Minus", '-'},     {"Equal", '='}, {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''}, {"Backquote", '`'}, {"Comma", ','},
    {"Period", '.'}, {"Slash", '/'},
}};

// KeyboardEvent.key of the keys named in keys.h.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNamedKeys = {{
    {"Enter", "Enter"},       {"Escape", "Esc"},     {"Tab", "Tab"},         {"Backspace", "Bksp"},
    {"ArrowUp", "Up"},        {"ArrowDown", "Down"}, {"ArrowLeft", "Left"},  {"ArrowRight", "Right"},
    {"Home", "Home"},         {"End", "End"},        {"Insert", "Ins"},      {"Delete", "Del"},
    {"PageUp", "PgUp"},       {"PageDown", "PgDn"},
}};

// Keypad keys whose make code is that of a named key (the other keypad keys are in
// kOtherMakes). Their .key tells what they mean: a digit, or with Num Lock off a named key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kKeypadCodes = {{
    {"NumpadEnter", "Enter"}, {"Numpad0", "Ins"},  {"NumpadDecimal", "Del"}, {"Numpad7", "Home"},
    {"Numpad8", "Up"},        {"Numpad9", "PgUp"}, {"Numpad4", "Left"},      {"Numpad6", "Right"},
    {"Numpad1", "End"},       {"Numpad2", "Down"}, {"Numpad3", "PgDn"},
}};

bool IsFunctionKey(std::string_view s) {
  if (s.size() < 2 || s.size() > 3 || s[0] != 'F') return false;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return KeyForName(s).has_value();
}

std::uint8_t MakeCode(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return KeyForChar(static_cast<char32_t>(code[3] - 'A' + 'a'))->make;
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    return KeyForChar(static_cast<char32_t>(code[5]))->make;
  }
  if (IsFunctionKey(code)) return KeyForName(code)->make;
  for (const auto& [name, ch] : kPunctuation) {
    if (name == code) return KeyForChar(static_cast<char32_t>(ch))->make;
  }
  for (const auto& [key, name] : kNamedKeys) {
    if (key == code) return KeyForName(name)->make;
  }
  for (const auto& [c, name] : kKeypadCodes) {
    if (c == code) return KeyForName(name)->make;
  }
  for (const auto& e : kOtherMakes) {
    if (e.code == code) return e.make;
  }
  return 0;
}

// The character that starts at `at` in UTF-8 text, moving `at` past it; U+FFFD for a bad
// sequence (see utf8.h).
char32_t NextCharacter(std::string_view text, std::size_t& at) {
  const Utf8Char u = DecodeUtf8(text.substr(at));
  at += u.length;
  return u.valid ? u.ch : kReplacementCharacter;
}

// The one character that `key` holds, or 0 when it holds none or more than one (a key name
// such as "Shift", or "Dead" for a dead key).
char32_t SingleCharacter(std::string_view key) {
  const Utf8Char u = DecodeUtf8(key);
  return u.valid && u.length == key.size() ? u.ch : 0;
}

bool IsModifierCode(std::string_view code) {
  return code == "ControlLeft" || code == "ControlRight" || code == "ShiftLeft" || code == "ShiftRight" ||
         code == "AltLeft" || code == "AltRight";
}

// The key a press puts into the BIOS buffer, as the window front-end does: named keys by what
// they mean, Ctrl+letters by position (Ctrl+C as Ctrl-Break), other typed characters as text.
std::optional<KeyStroke> BiosKey(std::string_view code, std::string_view key, int modifiers) {
  const bool altGraph = (modifiers & kPageAltGraph) != 0;
  const bool ctrl = (modifiers & kPageCtrl) != 0 && !altGraph;
  if (ctrl && (key == "ArrowLeft" || key == "ArrowRight")) return KeyForName(key == "ArrowLeft" ? "C-Left" : "C-Right");
  for (const auto& [k, name] : kNamedKeys) {
    if (k == key) return KeyForName(name);
  }
  if (IsFunctionKey(key)) return KeyForName(key);
  if (ctrl && (code == "Pause" || key == "Cancel" || code == "KeyC")) return KeyForName("C-Break");
  if (ctrl && code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return KeyForName(std::string("C-") + static_cast<char>(code[3] - 'A' + 'a'));
  }
  // Shortcuts with Ctrl, Alt or the system key type nothing.
  if (!altGraph && (modifiers & (kPageCtrl | kPageAlt | kPageMeta)) != 0) return std::nullopt;
  const char32_t c = SingleCharacter(key);
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  return KeyForChar(c);
}

}  // namespace

PageKey MapPageKey(bool down, std::string_view code, std::string_view key, int modifiers) {
  PageKey k;
  k.make = MakeCode(code);
  if (down) k.key = BiosKey(code, key, modifiers);
  return k;
}

PageKeyUse ClassifyPageKey(std::string_view code, std::string_view key, int modifiers) {
  const bool altGraph = (modifiers & kPageAltGraph) != 0;
  const bool ctrl = (modifiers & kPageCtrl) != 0 && !altGraph;
  const bool alt = (modifiers & kPageAlt) != 0 && !altGraph;
  const bool shift = (modifiers & kPageShift) != 0;
  if (alt && !ctrl && (code == "Enter" || code == "NumpadEnter")) return PageKeyUse::FullScreen;
  if (ctrl && !alt && !shift && code == "F5") return PageKeyUse::Screenshot;
  if (code == "Pause" && !ctrl) return PageKeyUse::Pause;
  if ((modifiers & kPageMeta) != 0) return PageKeyUse::Browser;
  if (code == "Tab" || key == "Tab") return PageKeyUse::Browser;
  if (IsFunctionKey(code) || IsFunctionKey(key)) return PageKeyUse::Browser;
  // Ctrl and Alt themselves go to the PC (their make codes); with another key they are the
  // browser's shortcuts, but for the few combinations the PC has a use for.
  if (!IsModifierCode(code)) {
    if (ctrl && (alt || shift)) return PageKeyUse::Browser;
    if (ctrl && !(code == "KeyA" || code == "KeyC" || code == "Pause" || key == "Cancel" || key == "ArrowLeft" ||
                  key == "ArrowRight")) {
      return PageKeyUse::Browser;
    }
    if (alt) return PageKeyUse::Browser;
  }
  const PageKey k = MapPageKey(true, code, key, modifiers);
  return k.make != 0 || k.key ? PageKeyUse::Pc : PageKeyUse::Browser;
}

std::vector<PageKey> PageKeysForText(std::string_view utf8) {
  std::vector<PageKey> keys;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = NextCharacter(utf8, at);
    std::optional<KeyStroke> k;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
      k = KeyForName("Enter");
    } else if (c >= 0x20 && c != 0x7F) {
      k = KeyForChar(c);
    }
    if (k) keys.push_back({k->make, k});
  }
  return keys;
}

}  // namespace platform
