// The window front-end (SDL2): the adapter's picture at a 4:3 aspect with sharp pixels in a
// resizable window, Alt+Enter for full screen, keys mapped to BIOS characters and scan codes
// (US layout) with real make and break codes on port 0x60, Ctrl+Break, Ctrl+C and the close
// button acting as Ctrl-Break. Paced by the emulated 70.086 Hz clock, not the monitor's.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace platform {

// Runs `program` in a window titled with its name. Empty when no window can be opened (no
// display can be reached, or only SDL's off-screen or dummy driver would open one and
// SDL_VIDEODRIVER does not ask for it), with the reason in `whyNot`, so that the caller can
// choose another front-end.
std::optional<RunOutcome> RunInWindow(const Program& program, std::string& whyNot);

}  // namespace platform
