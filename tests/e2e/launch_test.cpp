// How appform and intro start from a shell: --help and --version answered without a run, the
// front-end chosen by VGA_FRONTEND or by what the process has (a display that answers, a
// terminal, neither), and a display that cannot be reached never giving a window nobody sees.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

using testing_support::EnvChanges;
using testing_support::RunTool;

// A display number with no X server behind it.
constexpr const char* kDeadDisplay = ":4093";

struct LaunchCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  EnvChanges env;
  int status;
  std::string outHas;  // empty: nothing on standard output
  std::string errHas;  // empty: nothing on standard error
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class Launch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(Launch, StartsWhereItShould) {
  const LaunchCase& c = GetParam();
  std::vector<std::string> argv = {std::string(c.program)};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // Under the sanitizer build, the session bus library's buffer that SDL's start-up leaves (see
  // lsan.supp) is no leak of ours.
  EnvChanges env = {{"DISPLAY", std::nullopt},       {"WAYLAND_DISPLAY", std::nullopt},
                    {"SDL_VIDEODRIVER", std::nullopt}, {"VGA_FRONTEND", std::nullopt},
                    {"XDG_CONFIG_HOME", "/nonexistent"},
                    {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}};
  env.insert(env.end(), c.env.begin(), c.env.end());
  const auto r = RunTool(argv, env, std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, c.status) << r.err;
  if (c.outHas.empty()) {
    EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no full-screen output: " << r.out;
  } else {
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
  }
  if (c.errHas.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    // Every line is the program's own, nothing from the libraries underneath.
    const std::string prefix = std::string(argv[0].substr(argv[0].rfind('/') + 1)) + ": ";
    for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
      EXPECT_EQ(r.err.compare(at, prefix.size(), prefix), 0) << "a line not of the program's: " << r.err;
    }
  }
}

// Standard input is /dev/null in every case: a headless run finds an empty key script and
// stops with 124 at appform's menu, which shows that it ran.
INSTANTIATE_TEST_SUITE_P(
    Cases, Launch,
    ::testing::Values(
        LaunchCase{"AppformHelp", APPFORM_PATH, {"--help"}, {}, 0, "ALIAS.APP in the current folder", ""},
        LaunchCase{"IntroHelp", INTRO_PATH, {"-h"}, {}, 0, "Escape", ""},
        LaunchCase{"AppformVersion", APPFORM_PATH, {"--version"}, {}, 0, "appform (appform) 0.", ""},
        LaunchCase{"IntroVersion", INTRO_PATH, {"--version"}, {}, 0, "intro (appform) 0.", ""},
        LaunchCase{"HelpNotFirstIsIgnored", APPFORM_PATH, {"x", "--help"}, {}, 124, "", "no more keys"},
        LaunchCase{"UnreachableDisplayFallsBack", APPFORM_PATH, {}, {{"DISPLAY", kDeadDisplay}}, 124, "",
                   std::string("no window (cannot open display ") + kDeadDisplay},
        LaunchCase{"HeadlessChosen", APPFORM_PATH, {}, {{"VGA_FRONTEND", "headless"}, {"DISPLAY", kDeadDisplay}}, 124, "",
                   "no more keys"},
        LaunchCase{"UnknownFrontend", APPFORM_PATH, {}, {{"VGA_FRONTEND", "tty"}}, 64, "",
                   "VGA_FRONTEND must be window, terminal or headless, not 'tty'"},
        LaunchCase{"TerminalWithoutOne", APPFORM_PATH, {}, {{"VGA_FRONTEND", "terminal"}}, 64, "",
                   "not both a terminal"},
        LaunchCase{"WindowWithoutDisplay", APPFORM_PATH, {}, {{"VGA_FRONTEND", "window"}, {"DISPLAY", kDeadDisplay}}, 64,
                   "", "no window can be opened"}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

}  // namespace
