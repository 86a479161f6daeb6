#include "platform/utf8.h"

#include <cstdint>

namespace platform {

Utf8Char DecodeUtf8(std::string_view bytes) {
  Utf8Char out;
  if (bytes.empty()) return out;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return {b0, 1, true, false};

  // How many continuation bytes follow the lead byte, and the range the first of them must be
  // in: narrower than 0x80..0xBF where it rules out overlong forms (E0, F0), surrogates (ED)
  // and code points above U+10FFFF (F4).
  int extra = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, c = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false, false};  // starts no character
  }
  for (int k = 1; k <= extra; ++k) {
    if (static_cast<std::size_t>(k) >= bytes.size()) return {kReplacementCharacter, bytes.size(), false, true};
    const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(k)]);
    if (b < low || b > high) return {kReplacementCharacter, static_cast<std::size_t>(k), false, false};
    c = (c << 6) | (b & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {c, static_cast<std::size_t>(extra) + 1, true, false};
}

}  // namespace platform
