/*
 * Starts from a copy of the ROM font and, when the typeface source compiles, overwrites its glyphs
 * for codes 32..127. note is cleared first and set whenever the ROM font stands alone.
 */
#include "tools/screen_font.h"

#include "platform/bios_tables.h"
#include "tools/typeface.h"

namespace screen_font {

Font ScreenFont(const std::string& typefacePath, std::string& note) {
  Font font = platform::kRomFont8x16;
  note.clear();
  if (typefacePath.empty()) {
    note = "no typeface given: the ROM font alone";
    return font;
  }
  std::string error;
  const auto glyphs = typeface::CompileTypeface(typefacePath, error);
  if (!glyphs) {
    note = error + "; using the ROM font alone";
    return font;
  }
  std::copy(glyphs->begin(), glyphs->end(), font.begin() + 32 * 16);
  return font;
}

}  // namespace screen_font
