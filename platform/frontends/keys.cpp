/*
 * Maps key names and Unicode characters to KeyStroke values holding a character byte, a BIOS scan
 * code, a set-1 make code and a flag. Printable ASCII goes through one make-code table indexed
 * from 0x20, and named keys through a fixed list. Function keys and Ctrl+letters are computed, and
 * any other character falls back to its code page 437 byte. KeyForChar reuses KeyForName for the
 * control keys the two share.
 */
#include "platform/frontends/keys.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace platform {

namespace {

// Set-1 make code of the key that types each ASCII character 0x20..0x7E (shifted or not).
constexpr std::array<std::uint8_t, 95> kAsciiMake = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};       // p-z{|}~

// This is meant for 'a'..'z' only. For example, 'c' is 0x63, which gives index 0x43 and make code
// 0x2E.
constexpr std::uint8_t LetterMake(char lower) { return kAsciiMake[static_cast<std::uint8_t>(lower) - 0x20]; }

// Plain keys report their make code as the scan code as well. Extended keys have character byte 0
// and a scan code that can differ from the make code.
KeyStroke Plain(std::uint8_t ch, std::uint8_t make) { return {ch, make, make, false}; }
KeyStroke Extended(std::uint8_t scan, std::uint8_t make) { return {0, scan, make, false}; }

struct Named {
  std::string_view name;
  KeyStroke key;
};

// C-Left and C-Right share the arrows' make codes and differ only in scan code. C-Break has
// neither character nor scan code and is the only entry with the flag set.
const std::array<Named, 17> kNamed = {{
    {"Enter", Plain(kKeyEnter, 0x1C)},          {"Esc", Plain(kKeyEscape, 0x01)},
    {"Tab", Plain(kKeyTab, 0x0F)},              {"Bksp", Plain(kKeyBackspace, 0x0E)},
    {"Up", Extended(kScanUp, 0x48)},            {"Down", Extended(kScanDown, 0x50)},
    {"Left", Extended(kScanLeft, 0x4B)},        {"Right", Extended(kScanRight, 0x4D)},
    {"Home", Extended(kScanHome, 0x47)},        {"End", Extended(kScanEnd, 0x4F)},
    {"Ins", Extended(kScanIns, 0x52)},          {"Del", Extended(kScanDel, 0x53)},
    {"PgUp", Extended(kScanPageUp, 0x49)},      {"PgDn", Extended(kScanPageDown, 0x51)},
    {"C-Left", Extended(kScanCtrlLeft, 0x4B)},  {"C-Right", Extended(kScanCtrlRight, 0x4D)},
    {"C-Break", KeyStroke{0, 0, kMakeScrollLock, true}},
}};

}  // namespace

std::optional<KeyStroke> KeyForName(std::string_view name) {
  for (const auto& n : kNamed) {
    if (n.name == name) return n.key;
  }
  // Only digits are accepted, with no leading zero, and the value must be 1 to 12. The f > 12 test
  // ends the loop early, so a long run of digits cannot overflow f: for "F1234" it stops at the
  // '4' once f is 123.
  if (name.size() >= 2 && name[0] == 'F') {
    int f = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9' || f > 12) return std::nullopt;
      f = f * 10 + (c - '0');
    }
    if (name[1] == '0' || f < 1 || f > 12) return std::nullopt;
    // F1..F10 use 0x3B..0x44 for both codes. F11 and F12 take scan codes 0x85 and 0x86 but make
    // codes 0x57 and 0x58.
    if (f <= 10) return Extended(static_cast<std::uint8_t>(0x3A + f), static_cast<std::uint8_t>(0x3A + f));
    return Extended(static_cast<std::uint8_t>(0x85 + f - 11), static_cast<std::uint8_t>(0x57 + f - 11));
  }
  // "C-" followed by one letter of either case gives control byte 1..26. For example, C-M gives 13
  // with the make code of m.
  if (name.size() == 3 && name[0] == 'C' && name[1] == '-') {
    char c = name[2];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return Plain(static_cast<std::uint8_t>(c - 'a' + 1), LetterMake(c));
  }
  return std::nullopt;
}

std::optional<KeyStroke> KeyForChar(char32_t c) {
  // Shifted and unshifted characters share a make code, so 'A' and 'a' both give 0x1E.
  if (c >= 0x20 && c < 0x7F) return Plain(static_cast<std::uint8_t>(c), kAsciiMake[c - 0x20]);
  if (c == 0x7F) return KeyStroke{0x7F, 0x0E, 0x0E, false};  // Ctrl+Backspace
  // Tab, carriage return and backspace are tested before the 1..26 range, so they come out as
  // their own keys rather than as Ctrl+I, Ctrl+M or Ctrl+H.
  if (c == '\t') return *KeyForName("Tab");
  if (c == '\r') return *KeyForName("Enter");
  if (c == 0x1B) return *KeyForName("Esc");
  if (c == 0x08) return *KeyForName("Bksp");
  if (c >= 1 && c <= 26) return Plain(static_cast<std::uint8_t>(c), LetterMake(static_cast<char>('a' + c - 1)));
  const int b = UnicodeToCp437(c);
  // A result of 0 or less gives no key.
  if (b <= 0) return std::nullopt;
  return KeyStroke{static_cast<std::uint8_t>(b), 0, kMakeAlt, false};  // Alt was the last key let go
}

}  // namespace platform
