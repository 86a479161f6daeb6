/*
 * Reads a typeface source line by line, expecting glyphs for codes 32..127 in order. Each glyph is
 * a header line followed by 16 rows of eight pixels, and each row packs into one byte with bit 7
 * leftmost. next skips blank and ';' lines, and fail reports the file and the number of the last
 * line read.
 */
#include "tools/typeface.h"

#include <cstdlib>
#include <fstream>

namespace typeface {

std::optional<std::array<std::uint8_t, 96 * 16>> CompileTypeface(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot open";
    return std::nullopt;
  }
  std::array<std::uint8_t, 96 * 16> glyphs{};
  std::string line;
  int lineNo = 0;
  auto next = [&](std::string& out) {
    while (std::getline(in, out)) {
      ++lineNo;
      // Removes a trailing carriage return so that files with CRLF line endings give rows of
      // exactly 8.
      if (!out.empty() && out.back() == '\r') out.pop_back();
      if (out.empty() || out[0] == ';') continue;
      return true;
    }
    return false;
  };
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(lineNo) + ": " + what;
    return std::nullopt;
  };
  int code = 32;
  while (next(line)) {
    if (code > 127) return fail("more glyphs than codes 32..127");
    if (line.rfind("glyph ", 0) != 0) return fail("expected \"glyph 0xNN\"");
    // strtol with base 0 accepts "0x20", "32" or octal "040" alike; anything after the number is
    // ignored.
    if (std::strtol(line.c_str() + 6, nullptr, 0) != code) return fail("expected the glyph for code " + std::to_string(code));
    for (int row = 0; row < 16; ++row) {
      if (!next(line)) return fail("glyph " + std::to_string(code) + " ends early");
      if (line.size() != 8) return fail("a row has 8 pixels");
      std::uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        if (line[x] == '#') {
          // Example: row "#......#" gives 0x80 | 0x01 = 0x81.
          bits |= static_cast<std::uint8_t>(0x80 >> x);
        } else if (line[x] != '.') {
          return fail("pixels are '#' or '.'");
        }
      }
      glyphs[static_cast<std::size_t>(code - 32) * 16 + row] = bits;
    }
    ++code;
  }
  // A file that stops after 10 glyphs leaves code at 42 and fails here.
  if (code != 128) return fail("the typeface ends before code " + std::to_string(code));
  return glyphs;
}

}  // namespace typeface
