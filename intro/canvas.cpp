#include "intro/canvas.h"

#include "intro/fade.h"
#include "platform/api.h"

void InitCanvas() {
  SetVideoMode(0x13);
  // Sequencer memory mode: chain-4 off, odd/even off. An offset now reaches the same offset in
  // every plane the map mask enables, and the display reads all four planes at each offset.
  PortOut8(0x3C4, 4);
  std::uint8_t v = PortIn8(0x3C5);
  PortOut8(0x3C5, static_cast<std::uint8_t>((v & 0xC7) | 0x04));
  // Map mask: all four planes.
  PortOut8(0x3C4, 2);
  PortOut8(0x3C5, 0x0F);
  // Clear all 256 KiB: 32,768 zero words to every offset of the window.
  for (std::uint32_t offset = 0; offset < 0x10000; offset += 2) VgaWindow.Write16(static_cast<std::uint16_t>(offset), 0);
  // CRT controller: double-word addressing off, byte addressing on, 160 bytes a row.
  PortOut8(0x3D4, 0x14);
  v = PortIn8(0x3D5);
  PortOut8(0x3D5, static_cast<std::uint8_t>(v & 0xBF));
  PortOut8(0x3D4, 0x17);
  v = PortIn8(0x3D5);
  PortOut8(0x3D5, static_cast<std::uint8_t>(v | 0x40));
  PortOut8(0x3D4, 0x13);
  PortOut8(0x3D5, 0x50);
}

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  PortOut16(0x3C4, static_cast<std::uint16_t>(0x02 + 256 * (1 << (x & 3))));
  VgaWindow.Write8(static_cast<std::uint16_t>(y * 160 + (x >> 2)), colour);
}

// No retrace wait: the frame loop writes the start and then waits, and the adapter takes the
// new start when the retrace begins.
void SetDisplayStart(std::uint16_t start) {
  PortOut16(0x3D4, static_cast<std::uint16_t>(0x0C + 256 * (start >> 8)));
  PortOut16(0x3D4, static_cast<std::uint16_t>(0x0D + 256 * (start & 0xFF)));
}

void LoadPictures() {
  WorkPalette.fill(0);
  SetPalette(WorkPalette);
  WorkPalette = PicturePalette;
  std::array<std::uint8_t, 640> row{};
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < 100; ++r) {
      std::copy_n(PictureBands[k].begin() + r * 640, 640, row.begin());
      for (int x = 0; x < 640; ++x) {
        PutPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(100 * k + r), row[x]);
      }
    }
  }
}
