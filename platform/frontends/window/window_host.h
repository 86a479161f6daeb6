// The window front-end (SDL2): the adapter's picture at 4:3, scaled sharp (every picture pixel
// the same size, edges blended) or by whole multiples (VGA_SCALE), in a resizable window with
// the program's icon; keys mapped to BIOS characters and scan codes (US layout) with real make
// and break codes on port 0x60; host keys that never reach the program: Alt+Enter full screen,
// Ctrl+F5 screenshot, Ctrl+Alt+F5 (or Ctrl+Shift+F5) recording, Pause or Alt+Pause pause (files in
// VGA_CAPTURE_DIR, recordings as VGA_RECORD_FORMAT says); Ctrl+Break, Ctrl+C and the close
// button act as Ctrl-Break. Paced by the emulated 70.086 Hz clock, not the monitor's, and
// drawing only what changed. When the program ends, the window keeps its last screen until a
// key press or a close request. SIGTERM, SIGHUP and SIGINT end the run at once (128 + n).
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace platform {

// Runs `program` in a window titled with its name. Empty when no window can be opened (no
// display can be reached, or only SDL's off-screen or dummy driver would open one and
// SDL_VIDEODRIVER does not ask for it), with the reason in `whyNot`, so that the caller can
// choose another front-end. With the off-screen or dummy driver asked for by name nobody sees
// the window, and it closes as soon as the program ends.
std::optional<RunOutcome> RunInWindow(const Program& program, std::string& whyNot);

}  // namespace platform
