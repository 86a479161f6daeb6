#include "intro/fade.h"

#include "common/retrace_dac.h"
#include "intro/main.h"

Palette256 WorkPalette{};
Palette256 TargetPalette{};
Palette256 BlackPalette{};
bool fadingIn = false;
bool fadingOut = false;
bool introEnding = false;
std::uint32_t fadeTicks = 0;

void SetPalette(const Palette256& palette) {
  for (int index = 0; index <= 255; ++index) {
    SetDacEntry(static_cast<std::uint8_t>(index), palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]);
  }
}

// Every component moves one unit toward its target: up first, then, comparing the possibly
// raised value, down.
bool StepPalette(Palette256& work, const Palette256& target) {
  bool changed = false;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (work[i] < target[i]) {
      ++work[i];
      changed = true;
    }
    if (work[i] > target[i]) {
      --work[i];
      changed = true;
    }
  }
  return changed;
}

void InitFades() {
  BlackPalette.fill(0);
  TargetPalette = WorkPalette;
  WorkPalette = BlackPalette;
  introEnding = false;
  fadingOut = false;
  fadingIn = true;
  fadeTicks = 0;
  SetPalette(WorkPalette);
}

// Once per frame: the retrace wait, a fade-in step every 4th tick, the end condition, and a
// fade-out step every 2nd tick. The end condition is tested, and the flags set, on every tick
// on which it holds, so the loop ends on the even tick whose step changes nothing.
void FadeTick() {
  WaitRetrace();
  ++fadeTicks;
  if (fadeTicks % 4 == 0 && fadingIn) {
    if (!StepPalette(WorkPalette, TargetPalette)) fadingIn = false;
    SetPalette(WorkPalette);
  }
  if (lastKey == 27 || frameCount > 1000) {
    fadingIn = false;
    introEnding = true;
    fadingOut = true;
  }
  if (fadeTicks % 2 == 0 && fadingOut) {
    if (!StepPalette(WorkPalette, BlackPalette)) fadingOut = false;
    SetPalette(WorkPalette);
  }
}

// Reads the DAC itself, because at both call sites the palette showing is one the program did
// not set. Entry 0 is neither read nor changed, so a background in colour 0 keeps its colour.
void FadeDacToBlack() {
  for (int pass = 1; pass <= 64; ++pass) {
    WaitRetrace();
    for (int entry = 1; entry <= 255; ++entry) {
      DacColour c = ReadDacEntry(static_cast<std::uint8_t>(entry));
      if (c.red > 0) --c.red;
      if (c.green > 0) --c.green;
      if (c.blue > 0) --c.blue;
      SetDacEntry(static_cast<std::uint8_t>(entry), c.red, c.green, c.blue);
    }
  }
}
