// The browser front-end: a program on the emulated machine inside a web page, compiled to
// WebAssembly by Emscripten. The page's script (web/page.js) draws the pictures handed to it on
// a <canvas>, passes the page's keyboard events and typed text in (mapped by page_keys.h),
// pauses the clock, shows the text screen in words for screen readers (page_screen.h) and
// offers the files the program wrote.
#pragma once

#include <string>

#include "platform/machine.h"

namespace platform {

// Runs `entry` on a fresh machine paced in real time at the adapter's 70.086 Hz, with a blank
// text screen and the cursor at the top left. Returns the exit code and what the program left
// for the user (see handback.h), also passed to the page's vgaEnded.
struct PageRunResult {
  int exitCode = 0;
  std::string handBack;
};
PageRunResult RunInPage(const Program& program);

}  // namespace platform
