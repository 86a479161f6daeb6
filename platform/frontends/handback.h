// What a program leaves for the user's terminal when a full-screen front-end closes: the rows
// of the text screen it wrote below the row it started on (the credits line, the intro's
// remark) in their colours after a normal end, or what it wrote to standard output (a
// runtime error, "^C") otherwise.
#pragma once

#include <string>

namespace platform {

class Machine;

std::string HandBackText(const Machine& m, int startRow, int exitCode, const std::string& stdoutText);

}  // namespace platform
