// Where a display is available a program runs in a window. Otherwise, started from a terminal,
// it runs in the terminal front-end. Without a terminal (input
// or output redirected) it runs on the headless machine in real time: keys come from standard
// input as a key script (see keyscript.h), read as the program needs them, and when the
// program ends the text screen it left is written to standard output as it is (at its
// position, appending where it was opened to append).
#include "platform/frontends/launch.h"

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/frontends/exit_status.h"
#include "platform/frontends/headless/key_source.h"
#include "platform/frontends/headless/runner.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/frontends/window/window_host.h"
#include "platform/self_executable.h"

namespace platform {

namespace {
std::string SelfPath(const char* argv0) {
  const std::string self = SelfExecutablePath();
  return self.empty() ? std::string(argv0) : self;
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
  std::unique_ptr<KeyScriptReader> keys;
  if (!::isatty(STDIN_FILENO)) {
    std::string error;
    keys = KeyScriptReader::Open("-", error);
    if (!keys) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return kStatusUsage;
    }
    o.keyReader = keys.get();
  }
  // The name of the inherited descriptor: the text goes to standard output as it is, never
  // reopened (which would truncate a file, or write over the start of one opened to append).
  o.textOut = "/dev/stdout";
  const RunResult r = RunHeadless(o);
  if (!r.scriptError.empty()) std::fprintf(stderr, "%s: %s\n", name, r.scriptError.c_str());
  for (const auto& e : r.errors) std::fprintf(stderr, "%s: %s\n", name, e.c_str());
  if (r.noScript) {
    std::fprintf(stderr, "%s: waits for a key and standard input is a terminal, not a key script; stopped\n", name);
  } else if (r.scriptExhausted) {
    std::fprintf(stderr, "%s: no more keys on standard input; stopped\n", name);
  }
  if (const std::string warning = r.UnreadKeysWarning(); !warning.empty()) {
    std::fprintf(stderr, "%s: warning: %s\n", name, warning.c_str());
  }
  return Report(r.Status(), {r.retraces, r.lateFrames});
}

}  // namespace platform
