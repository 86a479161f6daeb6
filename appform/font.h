// Screen font replacement: the text font's 256 glyphs saved at start, the program's own
// typeface for codes 32..127 installed from the end of its program file, all put back at exit.
#pragma once

#include <array>
#include <cstdint>

#include "common/types.h"

extern std::array<Glyph16, 256> SavedFont;
extern std::array<Glyph16, 256> TailFont;

void ReadGlyph(std::uint8_t code, Glyph16& glyph);
void WriteGlyph(std::uint8_t code, const Glyph16& glyph);
void SaveFont();
void LoadTailFont();
void RestoreFont();
