/*
 * Sets the window's icon from the first built-in icon named for the program; no match, or no
 * surface, leaves the icon unchanged.
 */
#include "platform/frontends/window/icon.h"

#include <SDL.h>

namespace platform {

void SetProgramIcon(SDL_Window* window, std::string_view program) {
  for (const ProgramIcon& icon : ProgramIcons()) {
    if (program != icon.program) continue;
    // The surface wraps the icon's bytes in place, four bytes a pixel.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(icon.rgba), kIconSize, kIconSize,
                                                              32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);  // SDL keeps a copy
    SDL_FreeSurface(surface);
    return;
  }
}

}  // namespace platform
