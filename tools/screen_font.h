// The font our screen art is drawn and shown in: the adapter's ROM font with the program's
// own typeface in place of codes 32..127, as appform shows it once its typeface is loaded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace screen_font {

using Font = std::array<std::uint8_t, 256 * 16>;  // 16 bytes a glyph, bit 7 leftmost

// The ROM font with the typeface at 32..127 when `typefacePath` compiles; otherwise the ROM
// font alone, with the reason in `note`. An empty path means the ROM font alone.
Font ScreenFont(const std::string& typefacePath, std::string& note);

}  // namespace screen_font
