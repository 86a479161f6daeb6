// The 640x400 canvas: mode 0x13 unchained so that the four planes of video memory hold a
// picture four times the screen, the pixel addressing, the display start, and the artwork.
#pragma once

#include <array>
#include <cstdint>

#include "common/types.h"

// 100 rows of 640 palette indices, top row first.
using PictureBand = std::array<std::uint8_t, 64000>;
extern const std::array<PictureBand, 4> PictureBands;
extern const Palette256 PicturePalette;

void InitCanvas();
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
void SetDisplayStart(std::uint16_t start);
void LoadPictures();
