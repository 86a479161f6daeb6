// What goes in and out of a headless run, through vgarun and through a program started with its
// standard input or output redirected: keys read from a pipe as the program needs them (with a
// live producer behind it), outputs that fail reported one by one with status 74 and never left
// cut, the text screen written to standard output where it stands, decimal numbers, and the
// key script's leftovers and absence said as such.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/vgarun_process.h"

namespace {

using testing_support::RunProcess;
using testing_support::RunVgarun;
using testing_support::RunWithLiveInput;
using testing_support::ScratchDir;

// appform's quit path from the menu (Up to the last item, Enter): 320 retraces.
constexpr const char* kQuit = "<Up><Enter>";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

std::string StatsLine(const std::string& err) {
  const auto at = err.rfind("exit=");
  return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

// The names in the scratch folder, sorted (a temporary file left behind shows here).
std::string Listing(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += n + " ";
  return out;
}

// ---- Outputs that fail ----

struct OutputFailure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> says;  // one line on standard error for each
};
void PrintTo(const OutputFailure& c, std::ostream* os) { *os << c.name; }

class FailedOutput : public ::testing::TestWithParam<OutputFailure> {};

TEST_P(FailedOutput, EachIsALineAndTheStatusIs74) {
  ScratchDir dir;
  std::vector<std::string> args = {"appform", "--keys", "-", "--stats"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const auto r = RunVgarun(args, dir.path(), kQuit);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  // The program itself ran to its end.
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=320");
  const auto lines = Lines(r.err);
  ASSERT_EQ(lines.size(), GetParam().says.size() + 1) << r.err;
  for (std::size_t i = 0; i < GetParam().says.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("vgarun: ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(GetParam().says[i]), std::string::npos) << lines[i];
  }
  EXPECT_EQ(Listing(dir), "") << "a file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    ::testing::Values(
        OutputFailure{"ShotIntoAMissingFolder", {"--shot", "missing/o.png"}, {"cannot write missing/o.png"}},
        OutputFailure{"TextIntoAMissingFolder", {"--text", "missing/o.txt"}, {"cannot write missing/o.txt"}},
        OutputFailure{"BinIntoAMissingFolder", {"--bin", "missing/o.bin"}, {"cannot write missing/o.bin"}},
        OutputFailure{"ShotAtIntoAMissingFolder", {"--shot-at", "5:missing/o.png"}, {"cannot write missing/o.png"}},
        OutputFailure{"TextAtIntoAMissingFolder", {"--text-at", "5:missing/o.txt"}, {"cannot write missing/o.txt"}},
        OutputFailure{"BinAtIntoAMissingFolder", {"--bin-at", "5:missing/o.bin"}, {"cannot write missing/o.bin"}},
        OutputFailure{"ShotAtARetraceNeverReached", {"--shot-at", "5000:late.png"}, {"retrace 5000 never began"}},
        OutputFailure{"TextOnAFullDisk", {"--text", "/dev/full"}, {"cannot write /dev/full: No space left"}},
        OutputFailure{"SeveralAtOnce",
                      {"--shot-at", "9999:late.png", "--text", "/dev/full", "--shot", "missing/a.png", "--bin",
                       "missing/b.bin"},
                      {"retrace 9999 never began", "cannot write /dev/full", "cannot write missing/b.bin",
                       "cannot write missing/a.png"}}),
    [](const ::testing::TestParamInfo<OutputFailure>& info) { return std::string(info.param.name); });

// A write that runs out of room (a file-size limit here) leaves the file as it was, and no
// part-written file beside it.
TEST(HeadlessOutputs, AFailedWriteLeavesWhatTheFileHeld) {
  ScratchDir dir;
  dir.Write("end.txt", "old text\n");
  dir.Write("end.png", "old picture");
  const auto r = RunVgarun({"appform", "--keys", "-", "--text", "end.txt", "--shot", "end.png", "--bin", "end.bin"},
                           dir.path(), kQuit, 1000);
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 3u) << r.err;
  EXPECT_EQ(dir.Read("end.txt"), "old text\n");
  EXPECT_EQ(dir.Read("end.png"), "old picture");
  EXPECT_EQ(Listing(dir), "end.png end.txt ") << "the 4000-byte screen was left cut, or a temporary file";
}

// The program's own output (Ctrl-Break's "^C") to a full disk is a failure too.
TEST(HeadlessOutputs, TheProgramsOutputToAFullDiskIsAFailure) {
  ScratchDir dir;
  const auto r = RunProcess("/bin/sh", {"-c", "\"$1\" appform --keys - --stats > /dev/full", "sh", VGARUN_PATH},
                            dir.path(), "<C-Break>");
  EXPECT_EQ(r.exitCode, 74) << r.err;
  EXPECT_NE(r.err.find("vgarun: cannot write the program's output to standard output: No space left"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(StatsLine(r.err), "exit=255 retraces=128");
}

// --text /dev/stdout writes to standard output where it stands: after what the file held when
// it was opened to append.
TEST(HeadlessOutputs, TextToStandardOutputAppends) {
  ScratchDir dir;
  const auto r = RunProcess(
      "/bin/sh", {"-c", "echo before > out.txt; \"$1\" appform --keys - --text /dev/stdout >> out.txt", "sh", VGARUN_PATH},
      dir.path(), kQuit);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string out = dir.Read("out.txt");
  EXPECT_EQ(out.substr(0, 7), "before\n");
  EXPECT_EQ(out.size(), 7u + 25 * 81) << out;
  EXPECT_NE(out.find("Coding by marl"), std::string::npos) << out;
}

// ---- The programs' headless launcher (standard input or output not a terminal) ----

// Each shell line runs appform with keys on standard input, in real time; Ctrl-Break at the
// menu ends it about two seconds in.
struct LauncherCase {
  const char* name;
  const char* shell;  // $1 is appform
  int status;
  const char* outTxt;  // what out.txt must start with (nullptr: no out.txt)
  const char* says;    // on standard error
};
void PrintTo(const LauncherCase& c, std::ostream* os) { *os << c.name; }

class Launcher : public ::testing::TestWithParam<LauncherCase> {};

TEST_P(Launcher, WritesTheScreenToStandardOutputAsItIs) {
  ScratchDir dir;
  const std::string line = std::string("unset DISPLAY WAYLAND_DISPLAY; ") + GetParam().shell;
  const auto r = RunProcess("/bin/sh", {"-c", line, "sh", APPFORM_PATH}, dir.path());
  EXPECT_EQ(r.exitCode, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  if (GetParam().outTxt) {
    const std::string out = dir.Read("out.txt");
    const std::string before = GetParam().outTxt;
    EXPECT_EQ(out.substr(0, before.size()), before) << out;
    // Then the text screen, whole: 25 lines.
    const std::string screen = out.substr(std::min(before.size(), out.size()));
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Launcher,
    ::testing::Values(
        LauncherCase{"AfterWhatTheShellWrote", "(echo before; printf '<C-Break>' | \"$1\") > out.txt", 255,
                     "before\n^C\r\n", ""},
        LauncherCase{"AppendedToALog", "echo before > out.txt; printf '<C-Break>' | \"$1\" >> out.txt", 255,
                     "before\n^C\r\n", ""},
        LauncherCase{"OnAFullDisk", "printf '<C-Break>' | \"$1\" > /dev/full", 74, nullptr,
                     "appform: cannot write /dev/stdout: No space left on device"},
        LauncherCase{"BrokenKeyScript", "printf '<Up><Nope>' > keys.txt; \"$1\" < keys.txt > out.txt", 64, nullptr,
                     "appform: key script (standard input): unknown key name '<Nope>' at byte 4"}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

// ---- Keys from a pipe with a live producer ----

// The producer writes its keys and keeps the pipe open: the program takes them as they come and
// ends when they are enough, without waiting for the pipe to close (as
// `(printf 'H<Enter>'; sleep 60) | appform` would).
TEST(LiveKeys, TheLauncherTakesKeysWithoutWaitingForTheEnd) {
  ScratchDir dir;
  const auto r = RunWithLiveInput(APPFORM_PATH, {}, dir.path(), "H<Enter>", "", std::chrono::seconds(30),
                                  {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_FALSE(r.timedOut) << "appform waited for the pipe to close";
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Coding by marl"), std::string::npos) << r.out;
}

// As `yes '<Enter>' | appform`: a producer without end; the program takes the keys it needs.
TEST(LiveKeys, TheLauncherTakesWhatItNeedsFromAnEndlessProducer) {
  ScratchDir dir;
  const auto r = RunWithLiveInput(APPFORM_PATH, {}, dir.path(), "", "<Enter>\n", std::chrono::seconds(30),
                                  {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_FALSE(r.timedOut) << "appform read the keys to their end first";
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Coding by marl"), std::string::npos) << r.out;
}

struct LiveCase {
  const char* name;
  const char* first;
  const char* again;
  int status;
  const char* says;  // on standard error
};
void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class LiveVgarun : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveVgarun, TakesKeysAsTheProgramNeedsThem) {
  ScratchDir dir;
  const auto r = RunWithLiveInput(VGARUN_PATH, {"appform", "--keys", "-", "--text", "end.txt", "--stats"}, dir.path(),
                                  GetParam().first, GetParam().again, std::chrono::seconds(30));
  ASSERT_FALSE(r.timedOut) << "vgarun waited for the pipe to close";
  EXPECT_EQ(r.exitCode, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  if (GetParam().status == 0) {
    EXPECT_NE(dir.Read("end.txt").find("Coding by marl"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LiveVgarun,
    ::testing::Values(
        LiveCase{"KeysThenAnOpenPipe", "H<Enter>", "", 0, "exit=0 retraces=320"},
        LiveCase{"EndlessEnter", "", "<Enter>", 0, "exit=0"},
        // A fault further on in the stream ends the run when the program gets there.
        LiveCase{"FaultFurtherOn", "<Down><Foo>", "", 64, "key script (standard input): unknown key name '<Foo>' at byte 6"},
        // A stream that never gives a key ends at the length limit, not in memory without end.
        LiveCase{"EndlessLineBreaks", "", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", 64, "longer than 64 MiB"}),
    [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

// ---- The key script's absence and leftovers ----

TEST(KeyScriptEnds, WithoutAScriptTheRunSaysNoneWasGiven) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--stats"}, dir.path());
  EXPECT_EQ(r.exitCode, 124);
  EXPECT_NE(r.err.find("vgarun: appform waits for a key and no key script was given (--keys FILE); stopped"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("used up"), std::string::npos) << r.err;
}

TEST(KeyScriptEnds, KeysLeftUnreadAreNamedAndTheStatusStays) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-"}, dir.path(), std::string(kQuit) + "a\xC3\xA9<at 900><Down>");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "vgarun: warning: 3 keys of the key script left unread when the program ended: a \xC3\xA9 <at 900><Down>\n");
}

// ---- Numbers ----

// Numbers are decimal, leading zeros and all: the credits line follows the start row.
TEST(Numbers, CursorNumbersAreDecimal) {
  struct Case {
    const char* cursor;
    int creditsRow;
  };
  for (const Case c : {Case{"1,010", 11}, Case{"1,08", 9}, Case{"080,1", 2}}) {
    ScratchDir dir;
    const auto r = RunVgarun({"appform", "--keys", "-", "--cursor", c.cursor, "--text", "end.txt"}, dir.path(), kQuit);
    ASSERT_EQ(r.exitCode, 0) << c.cursor << ": " << r.err;
    const auto rows = Lines(dir.Read("end.txt"));
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[c.creditsRow - 1].substr(0, 14), "Coding by marl") << c.cursor;
  }
}

// ---- Help and version ----

TEST(VgarunConventions, HelpAndVersionAnswerOnStandardOutputWithoutARun) {
  ScratchDir dir;
  const auto version = RunVgarun({"--version"}, dir.path());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), std::string("vgarun (appform) ") + PROJECT_VERSION);
  EXPECT_EQ(version.err, "");
  const auto help = RunVgarun({"appform", "--stats", "--help"}, dir.path());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: vgarun PROGRAM [options]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "") << "the program ran";
  const auto none = RunVgarun({}, dir.path());
  EXPECT_EQ(none.exitCode, 64);
  EXPECT_EQ(none.err, help.out);
}

}  // namespace
