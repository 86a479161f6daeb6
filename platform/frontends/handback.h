// What a program leaves for the user when a full-screen front-end closes: the rows of the text
// screen below the first row (the program starts with the cursor there) that it wrote (the
// credits line, the intro's remark) after a normal end, or what it wrote to standard output (a
// runtime error, "^C") otherwise.
#pragma once

#include <string>

namespace platform {

class Machine;

// With `colour`, the rows come in their screen colours (24-bit SGR sequences), each row's
// cells on their own background, so that they read on light and dark terminals alike;
// without it, as plain text.
std::string HandBackText(const Machine& m, int exitCode, const std::string& stdoutText, bool colour);

// Colour for a hand-back written to `fd`: only to a terminal, and not when NO_COLOR is set.
bool HandBackInColour(int fd);

}  // namespace platform
