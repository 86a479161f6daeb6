// The programs' 64x64 icons (assets/icons, the same pictures as the desktop menu entries),
// built into the binary, and the window's icon set from them.
#pragma once

#include <string_view>
#include <vector>

struct SDL_Window;

namespace platform {

inline constexpr int kIconSize = 64;

struct ProgramIcon {
  const char* program;         // "appform", "intro"
  const unsigned char* rgba;   // kIconSize x kIconSize pixels, R G B A bytes, rows from the top
};

// Every built-in icon (generated from assets/icons at build time).
const std::vector<ProgramIcon>& ProgramIcons();

// Gives `window` the icon of `program`; nothing happens for a program without one.
void SetProgramIcon(SDL_Window* window, std::string_view program);

}  // namespace platform
