// What a program leaves for the user when a full-screen front-end closes: the rows of the text
// screen below the first row (the program starts with the cursor there) that it wrote (the
// credits line, the intro's remark) after a normal end, or what it wrote to standard output (a
// runtime error, "^C") otherwise.
#pragma once

#include <string>

#include "platform/frontends/terminal/colour.h"

namespace platform {

class Machine;

// The rows come in their screen colours at `depth` (the nearest colours of the 256-colour
// palette or of the 16 ANSI colours where the terminal has no more), each cell on its own
// background, so that they read the same on light and dark terminals; at ColourDepth::Plain,
// as plain text.
std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, ColourDepth depth);
// The same in 24-bit colour (`colour`) or plain.
std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, bool colour);

// The colours of a hand-back written to `fd`: none unless it is a terminal, none when NO_COLOR
// is set (to anything but the empty string), otherwise the depth the terminal declares
// (DepthFromEnvironment).
ColourDepth HandBackInColour(int fd);

}  // namespace platform
