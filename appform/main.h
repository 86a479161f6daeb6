// The main flow of the application generator: start sequence, title menu, the chosen branch
// and the exit sequence that puts the user's screen, font and palette back.
#pragma once

#include <array>
#include <cstdint>

#include "appform/screens.h"
#include "common/types.h"

extern const std::array<ShortStr<20>, 4> MenuItems;  // entries 1..3
extern std::int16_t MenuChoice;
extern std::uint8_t MenuKey;
extern ScreenRegion SavedScreen;
extern std::int16_t SavedRow;

extern const ShortStr<255> EnterPrompt;
extern const ShortStr<255> CreditsLine;

// The program: module start-up, then the main flow; ends through HaltProgram.
void AppformMain();
void RunMenu();
[[noreturn]] void RestoreAndExit();
