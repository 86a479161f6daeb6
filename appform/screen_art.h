// The four screens' cells, converted at build time from the XBin files in assets/screens by
// tools/screen_art_to_cpp: rows packed from the top, each row from its leftmost cell, two bytes
// a cell (character, attribute).
#pragma once

#include <array>
#include <cstdint>

inline constexpr int MenuArtWidth = 76, MenuArtHeight = 20;
inline constexpr int FormArtWidth = 78, FormArtHeight = 22;
inline constexpr int FinalArtWidth = 79, FinalArtHeight = 24;

extern const std::array<std::uint8_t, MenuArtWidth * MenuArtHeight * 2> MenuArt;      // title screen and menu
extern const std::array<std::uint8_t, FormArtWidth * FormArtHeight * 2> ArtistArt;    // the artist's form
extern const std::array<std::uint8_t, FormArtWidth * FormArtHeight * 2> CoderArt;     // the coder's form
extern const std::array<std::uint8_t, FinalArtWidth * FinalArtHeight * 2> FinalArt;  // closing screen
