#include "appform/screens.h"

#include "appform/screen_art.h"
#include "platform/api.h"

std::uint16_t TextSegment = 0xB800;

void CheckVideoMode() {
  BiosRegs r;
  r.ah = 0x0F;
  BiosVideoCall(r);
  const std::uint8_t mode = r.al;
  if (mode != 2 && mode != 3 && mode != 7) HaltProgram(0);
  TextSegment = mode == 7 ? 0xB000 : 0xB800;
}

// Width and height are unsigned 16-bit, as the program keeps them: with only one pair of
// corners reversed the size underflows, which stops the program with code 215.
void SaveRegion(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, ScreenRegion& region) {
  region.Width = 0;
  region.Height = 0;
  if (x2 < x1 && y2 < y1) return;
  if (x2 < x1 || y2 < y1) RuntimeErrorExit(215);
  region.Width = static_cast<std::uint16_t>(x2 - x1 + 1);
  region.Height = static_cast<std::uint16_t>(y2 - y1 + 1);
  void* buffer = HeapAlloc(static_cast<std::size_t>(region.Width) * region.Height * 2);
  if (!buffer) RuntimeErrorExit(203);
  region.Cells = static_cast<TextCell*>(buffer);
  const MemWindow mem = TextMem(TextSegment);
  for (std::uint16_t i = 0; i < region.Width; ++i) {
    for (std::uint16_t j = 0; j < region.Height; ++j) {
      const auto off = static_cast<std::uint16_t>((y1 + j - 1) * 160 + (x1 + i - 1) * 2);
      TextCell& cell = region.Cells[j * region.Width + i];
      cell.ch = mem.Read8(off);
      cell.attr = mem.Read8(static_cast<std::uint16_t>(off + 1));
    }
  }
}

void RestoreRegion(std::uint16_t x, std::uint16_t y, const ScreenRegion& region) {
  const MemWindow mem = TextMem(TextSegment);
  for (std::uint16_t i = 0; i < region.Width; ++i) {
    for (std::uint16_t j = 0; j < region.Height; ++j) {
      const auto off = static_cast<std::uint16_t>((y + j - 1) * 160 + (x + i - 1) * 2);
      const TextCell& cell = region.Cells[j * region.Width + i];
      mem.Write8(off, cell.ch);
      mem.Write8(static_cast<std::uint16_t>(off + 1), cell.attr);
    }
  }
}

namespace {

// Row r of an art table of R rows of W cells becomes screen row r + 1 from column 1. The
// pictures always go to B800, whatever TextSegment says; cells beside and below the art keep
// what they held, and neither the cursor nor the console attribute changes.
void DrawArt(const std::uint8_t* art, int width, int height) {
  const MemWindow mem = TextMem(0xB800);
  for (int r = 0; r < height; ++r) {
    for (int i = 0; i < 2 * width; ++i) {
      mem.Write8(static_cast<std::uint16_t>(r * 160 + i), art[r * 2 * width + i]);
    }
  }
}

}  // namespace

void DrawMenuScreen() { DrawArt(MenuArt.data(), MenuArtWidth, MenuArtHeight); }
void DrawArtistScreen() { DrawArt(ArtistArt.data(), FormArtWidth, FormArtHeight); }
void DrawCoderScreen() { DrawArt(CoderArt.data(), FormArtWidth, FormArtHeight); }
void DrawFinalScreen() { DrawArt(FinalArt.data(), FinalArtWidth, FinalArtHeight); }
