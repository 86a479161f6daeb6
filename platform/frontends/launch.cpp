#include "platform/frontends/launch.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/frontends/headless/runner.h"
#include "platform/frontends/settings.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/frontends/version.h"
#include "platform/frontends/window/window_host.h"

namespace platform {

namespace {

// Statuses of the launcher's own failures, apart from every status a program ends with.
constexpr int kUsageError = 64;

std::string SelfPath(const char* argv0) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0;
}

// With VGA_STATS set, a run ends with a line on standard error telling how well the host kept
// the refresh's pace.
int Report(const RunOutcome& outcome) {
  if (Setting("VGA_STATS")) {
    std::fprintf(stderr, "exit=%d retraces=%llu late=%llu\n", outcome.code,
                 static_cast<unsigned long long>(outcome.stats.retraces),
                 static_cast<unsigned long long>(outcome.stats.lateFrames));
  }
  return outcome.code;
}

void PrintHelp(const LaunchInfo& info) {
  std::printf(
      "usage: %s [--help | --version]\n"
      "%s\n\n"
      "%s\n"
      "Where it runs: in a window where a display can be reached (DISPLAY or WAYLAND_DISPLAY),\n"
      "otherwise in the terminal it was started from, otherwise (input or output redirected)\n"
      "headless, with keys read from standard input as a key script and the text screen it\n"
      "leaves printed at the end. VGA_FRONTEND=window|terminal|headless chooses one.\n"
      "In the window: Alt+Enter full screen; Ctrl+F5 screenshot; Ctrl+Alt+F5 or Ctrl+Shift+F5\n"
      "starts and stops a recording; Pause or Alt+Pause pauses (files go to the current folder,\n"
      "or VGA_CAPTURE_DIR); Ctrl+C, Ctrl+Break or closing the window is Ctrl-Break (a second\n"
      "time ends the run at once); after the end the window stays until a key.\n"
      "In the terminal: Ctrl+C is Ctrl-Break.\n"
      "Settings are VGA_... environment variables, with defaults from %s;\n"
      "see the manual page.\n",
      info.name, info.summary, info.keys, SettingsFilePath().empty() ? "~/.config/appform/settings" : SettingsFilePath().c_str());
}

enum class Frontend { Auto, Window, Terminal, Headless };

int RunHeadlessFromStdio(const Program& program) {
  RunOptions o;
  o.entry = program.entry;
  o.realtime = true;
  o.programFile = program.path;
  if (!::isatty(STDIN_FILENO)) {
    o.keys.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  o.textOut = "/dev/stdout";
  const RunResult r = RunHeadless(o);
  if (!r.error.empty()) std::fprintf(stderr, "%s: %s\n", program.name.c_str(), r.error.c_str());
  if (r.scriptExhausted) std::fprintf(stderr, "%s: no more keys on standard input; stopped\n", program.name.c_str());
  return Report({r.exitCode, {r.retraces, r.lateFrames}});
}

}  // namespace

int LaunchProgram(int argc, char** argv, const LaunchInfo& info) {
  if (argc >= 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      PrintHelp(info);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", info.name, VersionNumber());
      return 0;
    }
  }
  const Program program{info.name, info.entry, SelfPath(argc > 0 ? argv[0] : info.name)};

  Frontend choice = Frontend::Auto;
  if (const auto v = Setting("VGA_FRONTEND")) {
    if (*v == "window") {
      choice = Frontend::Window;
    } else if (*v == "terminal") {
      choice = Frontend::Terminal;
    } else if (*v == "headless") {
      choice = Frontend::Headless;
    } else {
      std::fprintf(stderr, "%s: VGA_FRONTEND must be window, terminal or headless, not '%s'\n", info.name, v->c_str());
      return kUsageError;
    }
  }
  const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);

  if (choice == Frontend::Window ||
      (choice == Frontend::Auto && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))) {
    std::string whyNot;
    if (const auto outcome = RunInWindow(program, whyNot)) return Report(*outcome);
    if (choice == Frontend::Window) {
      std::fprintf(stderr, "%s: VGA_FRONTEND=window, but no window can be opened: %s\n", info.name, whyNot.c_str());
      return kUsageError;
    }
    std::fprintf(stderr, "%s: no window (%s); running %s\n", info.name, whyNot.c_str(),
                 terminal ? "in the terminal" : "headless");
  }
  if (choice == Frontend::Terminal && !terminal) {
    std::fprintf(stderr, "%s: VGA_FRONTEND=terminal, but standard input and output are not both a terminal\n",
                 info.name);
    return kUsageError;
  }
  if (choice == Frontend::Terminal || (choice == Frontend::Auto && terminal)) {
    return Report(RunInTerminal(program, STDIN_FILENO, STDOUT_FILENO));
  }
  return RunHeadlessFromStdio(program);
}

}  // namespace platform
