// Where a display is available a program runs in a window. Otherwise, started from a terminal,
// it runs in the terminal front-end. Without a terminal (input
// or output redirected) it runs on the headless machine in real time: keys come from standard
// input as a key script (see keyscript.h), and when the program ends the text screen it left
// is printed.
#include "platform/frontends/launch.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/frontends/headless/runner.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/frontends/window/window_host.h"

namespace platform {

namespace {
std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}
}  // namespace

int LaunchProgram(int argc, char** argv, const char* name, void (*entry)()) {
  const std::string self = SelfPath(argc > 0 ? argv[0] : name);
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    if (const auto code = RunInWindow(entry, name, self)) return *code;
  }
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    return RunInTerminal(entry, self, STDIN_FILENO, STDOUT_FILENO);
  }
  RunOptions o;
  o.entry = entry;
  o.realtime = true;
  o.programFile = self;
  if (!::isatty(STDIN_FILENO)) {
    o.keys.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  o.textOut = "/dev/stdout";
  const RunResult r = RunHeadless(o);
  if (!r.error.empty()) std::fprintf(stderr, "%s: %s\n", name, r.error.c_str());
  if (r.scriptExhausted) std::fprintf(stderr, "%s: no more keys on standard input; stopped\n", name);
  return r.exitCode;
}

}  // namespace platform
