/*
 * Picks a front-end, runs the program on it and returns the exit status for main(). --help and
 * --version are answered first. Then the program's path is recorded and VGA_FRONTEND is read. A
 * window is tried when asked for, or when a display variable is set. If there is no window, the
 * program runs in the terminal when standard input and output are both terminals, and headless
 * otherwise. A window or terminal choice that cannot be honoured ends with kStatusUsage instead of
 * falling back. Every finished run passes through Report.
 */
#include "platform/frontends/launch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/frontends/exit_status.h"
#include "platform/frontends/headless/key_source.h"
#include "platform/frontends/headless/runner.h"
#include "platform/frontends/settings.h"
#include "platform/frontends/terminal/terminal_host.h"
#include "platform/frontends/window/window_host.h"
#include "platform/self_executable.h"
#include "platform/version.h"

namespace platform {

namespace {

// argv[0] is used when the executable's own path comes back empty.
std::string SelfPath(const char* argv0) {
  const std::string self = SelfExecutablePath();
  return self.empty() ? std::string(argv0) : self;
}

// With VGA_STATS set, a run ends with a line on standard error telling how well the host kept
// the refresh's pace.
int Report(const RunOutcome& outcome) {
  // Any non-empty value turns the line on, even "0".
  if (Setting("VGA_STATS")) {
    std::fprintf(stderr, "exit=%d retraces=%llu late=%llu\n", outcome.code,
                 static_cast<unsigned long long>(outcome.stats.retraces),
                 static_cast<unsigned long long>(outcome.stats.lateFrames));
  }
  return outcome.code;
}

void PrintHelp(const LaunchInfo& info) {
  // When no settings path can be formed, the help shows the home-relative default path instead.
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
      "In the terminal: Ctrl+C is Ctrl-Break, Ctrl+Z stops the program (fg continues it),\n"
      "colours as TERM and COLORTERM declare.\n"
      "Settings are VGA_... environment variables, with defaults from %s;\n"
      "see the manual page.\n",
      info.name, info.summary, info.keys, SettingsFilePath().empty() ? "~/.config/appform/settings" : SettingsFilePath().c_str());
}

// Auto is the default; the other three come only from VGA_FRONTEND.
enum class Frontend { Auto, Window, Terminal, Headless };

// Keys from standard input as a key script, read as the program needs them; the text screen
// at the end to standard output as it is (at its own position, appending where it was opened
// to append), never reopened.
int RunHeadlessFromStdio(const Program& program) {
  const char* name = program.name.c_str();
  RunOptions o;
  o.entry = program.entry;
  // Real time is what makes lateFrames meaningful for Report.
  o.realtime = true;
  o.programFile = program.path;
  // This owns the reader. o.keyReader is only a raw pointer to it, so `keys` must outlive
  // RunHeadless.
  std::unique_ptr<KeyScriptReader> keys;
  // With a terminal on standard input no script is given at all, so a wait for a key stops the run
  // with noScript. Anything else is read as a key script through "-".
  if (!::isatty(STDIN_FILENO)) {
    std::string error;
    keys = KeyScriptReader::Open("-", error);
    if (!keys) {
      std::fprintf(stderr, "%s: %s\n", name, error.c_str());
      return kStatusUsage;
    }
    o.keyReader = keys.get();
  }
  o.textOut = "/dev/stdout";
  const RunResult r = RunHeadless(o);
  if (!r.scriptError.empty()) std::fprintf(stderr, "%s: %s\n", name, r.scriptError.c_str());
  for (const auto& e : r.errors) std::fprintf(stderr, "%s: %s\n", name, e.c_str());
  // Only one of the two reasons is printed, and the no-script case comes first.
  if (r.noScript) {
    std::fprintf(stderr, "%s: waits for a key and standard input is a terminal, not a key script; stopped\n", name);
  } else if (r.scriptExhausted) {
    std::fprintf(stderr, "%s: no more keys on standard input; stopped\n", name);
  }
  if (const std::string warning = r.UnreadKeysWarning(); !warning.empty()) {
    std::fprintf(stderr, "%s: warning: %s\n", name, warning.c_str());
  }
  // Status() is used rather than exitCode, so a broken script or a failed output overrides the
  // program's own code.
  return Report({r.Status(), {r.retraces, r.lateFrames}});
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
      std::fputs(VersionText(info.name).c_str(), stdout);
      return 0;
    }
  }
  // argc can be 0, and then the program's name is used in place of argv[0].
  const Program program{info.name, info.entry, SelfPath(argc > 0 ? argv[0] : info.name)};
  SetRunningExecutable(program.path);  // the program reads its own file, whatever becomes of the name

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
      return kStatusUsage;
    }
  }
  // Both ends must be terminals; with either one redirected, Auto goes headless.
  const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);

  // A set but empty DISPLAY still counts, because getenv returns non-null for it.
  if (choice == Frontend::Window ||
      (choice == Frontend::Auto && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")))) {
    std::string whyNot;
    // An empty result means no window was opened, and whyNot then feeds the messages below.
    if (const auto outcome = RunInWindow(program, whyNot)) return Report(*outcome);
    if (choice == Frontend::Window) {
      std::fprintf(stderr, "%s: VGA_FRONTEND=window, but no window can be opened: %s\n", info.name, whyNot.c_str());
      return kStatusUsage;
    }
    // Under Auto the failure is only noted, and the run falls through to the terminal and headless
    // checks.
    std::fprintf(stderr, "%s: no window (%s); running %s\n", info.name, whyNot.c_str(),
                 terminal ? "in the terminal" : "headless");
  }
  // An explicit terminal choice fails here rather than going headless.
  if (choice == Frontend::Terminal && !terminal) {
    std::fprintf(stderr, "%s: VGA_FRONTEND=terminal, but standard input and output are not both a terminal\n",
                 info.name);
    return kStatusUsage;
  }
  if (choice == Frontend::Terminal || (choice == Frontend::Auto && terminal)) {
    return Report(RunInTerminal(program, STDIN_FILENO, STDOUT_FILENO));
  }
  // This is reached for an explicit headless choice, or under Auto with neither a window nor a
  // terminal.
  return RunHeadlessFromStdio(program);
}

}  // namespace platform
