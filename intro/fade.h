// The intro's colours: DAC entries and whole palettes, stepping a palette toward another, the
// per-frame fade rule, and the blind fade to black of whatever palette is showing.
#pragma once

#include <cstdint>

#include "common/types.h"

extern Palette256 WorkPalette;    // what the fades write to the DAC
extern Palette256 TargetPalette;  // the picture palette, goal of the fade-in
extern Palette256 BlackPalette;   // goal of the fade-out
extern bool fadingIn;
extern bool fadingOut;
extern bool introEnding;
extern std::uint32_t fadeTicks;

void SetPalette(const Palette256& palette);
bool StepPalette(Palette256& work, const Palette256& target);
void InitFades();
void FadeTick();
void FadeDacToBlack();
