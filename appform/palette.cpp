#include "appform/palette.h"

#include "common/retrace_dac.h"

StartupPaletteTables StartupPalette{};

void SaveStartupPalette() {
  for (int index = 0; index <= 255; ++index) {
    const DacColour c = ReadDacEntry(static_cast<std::uint8_t>(index));
    StartupPalette.red[index] = c.red;
    StartupPalette.green[index] = c.green;
    StartupPalette.blue[index] = c.blue;
  }
}

// Both fades read every entry back from the DAC, adjust it and write it back, one entry at a
// time, all 256 in every pass, whether it changed or not.
void FadeOut() {
  for (int pass = 1; pass <= 64; ++pass) {
    WaitRetrace();
    for (int index = 0; index <= 255; ++index) {
      DacColour c = ReadDacEntry(static_cast<std::uint8_t>(index));
      if (c.red > 0) --c.red;
      if (c.green > 0) --c.green;
      if (c.blue > 0) --c.blue;
      SetDacEntry(static_cast<std::uint8_t>(index), c.red, c.green, c.blue);
    }
  }
}

void FadeIn() {
  for (int pass = 1; pass <= 64; ++pass) {
    WaitRetrace();
    for (int index = 0; index <= 255; ++index) {
      DacColour c = ReadDacEntry(static_cast<std::uint8_t>(index));
      if (StartupPalette.red[index] > c.red) ++c.red;
      if (StartupPalette.green[index] > c.green) ++c.green;
      if (StartupPalette.blue[index] > c.blue) ++c.blue;
      SetDacEntry(static_cast<std::uint8_t>(index), c.red, c.green, c.blue);
    }
  }
}
