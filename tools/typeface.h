// The program's typeface source: for each code 32..127 a line "glyph 0xNN" (anything may
// follow on it), then 16 rows of 8 characters, '#' a set pixel and '.' a clear one, top row
// first; lines starting with ';' and blank lines are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace typeface {

// The 96 glyphs of 16 bytes (bit 7 the leftmost pixel), or nothing with the reason in `error`
// (file and line) when the source is missing or does not compile.
std::optional<std::array<std::uint8_t, 96 * 16>> CompileTypeface(const std::string& path, std::string& error);

}  // namespace typeface
