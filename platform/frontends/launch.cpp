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

#include "platform/dos.h"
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

// With VGA_STATS set in the environment, a run ends with a line on standard error telling
// how well the host kept the refresh's pace.
int Report(int code, const RunStats& stats) {
  if (std::getenv("VGA_STATS")) {
    std::fprintf(stderr, "exit=%d retraces=%llu late=%llu\n", code, static_cast<unsigned long long>(stats.retraces),
                 static_cast<unsigned long long>(stats.lateFrames));
  }
  return code;
}
}  // namespace

int LaunchProgram(int argc, char** argv, const char* name, void (*entry)()) {
  const std::string self = SelfPath(argc > 0 ? argv[0] : name);
  SetRunningExecutable(self);  // the program reads its own file, whatever becomes of the name
  RunStats stats;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    if (const auto code = RunInWindow(entry, name, self, &stats)) return Report(*code, stats);
  }
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    return Report(RunInTerminal(entry, self, STDIN_FILENO, STDOUT_FILENO, &stats), stats);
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
  return Report(r.exitCode, {r.retraces, r.lateFrames});
}

}  // namespace platform
