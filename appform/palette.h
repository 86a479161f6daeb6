// Text-mode palette fades: all 256 DAC entries to black and back to the palette found at
// start-up, one step per vertical retrace.
#pragma once

#include <array>
#include <cstdint>

// The DAC as read at start-up: three separate tables, red, green, blue.
struct StartupPaletteTables {
  std::array<std::uint8_t, 256> red, green, blue;
};
extern StartupPaletteTables StartupPalette;

void SaveStartupPalette();  // the module's start-up work
void FadeOut();             // 64 passes, each after a retrace: every component above 0 down by 1
void FadeIn();              // 64 passes: every component below its saved value up by 1
