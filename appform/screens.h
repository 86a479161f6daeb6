// Text screens: the start-up video mode check, saving and restoring rectangles of text cells,
// and drawing the program's four screens.
#pragma once

#include <cstdint>

#include "common/types.h"

struct ScreenRegion {
  std::uint16_t Width = 0;
  std::uint16_t Height = 0;
  TextCell* Cells = nullptr;  // Width x Height cells, rows from the top; heap, never freed
};

extern std::uint16_t TextSegment;

void CheckVideoMode();  // the module's start-up work: ends the program unless mode 2, 3 or 7
void SaveRegion(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, ScreenRegion& region);
void RestoreRegion(std::uint16_t x, std::uint16_t y, const ScreenRegion& region);

void DrawMenuScreen();
void DrawArtistScreen();
void DrawCoderScreen();
void DrawFinalScreen();
