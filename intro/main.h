// The intro as a whole: set-up, the frame loop and its two endings.
#pragma once

#include <cstdint>

#include "common/types.h"

extern std::int16_t frameCount;
extern std::uint8_t lastKey;
extern const ShortStr<61> Remark;

bool EscapeDown();
void RunIntro();
void IntroMain();
