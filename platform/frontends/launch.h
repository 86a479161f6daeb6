// Starting a program from the host's command line on the front-end the user has: a window
// where a display can be reached, else the terminal it was started from, else headless with
// keys from standard input (see README). VGA_FRONTEND (window, terminal, headless) chooses one
// explicitly.
#pragma once

namespace platform {

// What a program's executable tells the launcher about itself.
struct LaunchInfo {
  const char* name;      // "appform"
  void (*entry)();       // the program's main flow
  const char* summary;   // one line on what it does, for --help
  const char* keys;      // the keys it reads and where its files go, for --help
};

// Answers --help and --version; otherwise runs the program (its other arguments are ignored,
// as the program ignores its command line) and returns the exit status for main().
int LaunchProgram(int argc, char** argv, const LaunchInfo& info);

}  // namespace platform
