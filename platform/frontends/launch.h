// Starting a program from the host's command line on the best front-end available.
#pragma once

namespace platform {

// Runs `entry` as the program `name` and returns the exit status for main().
int LaunchProgram(int argc, char** argv, const char* name, void (*entry)());

}  // namespace platform
