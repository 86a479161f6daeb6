// The application generator run whole through vgarun: start sequence, menu, exit sequence,
// credits line, Ctrl-Break, start-up mode handling and the runner's own faults; and the
// program itself reading its typeface from its running file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "support/vgarun_process.h"

namespace {

using testing_support::BackgroundProcess;
using testing_support::PollUntil;
using testing_support::RunVgarun;
using testing_support::ScratchDir;

// A start screen whose every cell differs, so that anything moved or lost shows.
std::string VariedScreen() {
  // Each cell is two bytes, a character and then its attribute, so 25 rows of 80 cells make a
  // 4000-byte screen, the size the tests check on end.bin.
  std::string cells;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // The character runs from 0x21 up to 0x21 + 89, so every character is printable and
      // non-blank; at row 0, column 0 it is 0x21, and at row 1, column 0 it is 0x21 + 7.
      cells += static_cast<char>(0x21 + (row * 7 + col) % 90);
      // The attribute runs from 0x01 to 0x7E and shifts by one along both rows and columns, so a
      // cell moved by a row or a column shows up as a different attribute too.
      cells += static_cast<char>(0x01 + (row + col) % 0x7E);
    }
  }
  return cells;
}

// Rows are counted from 1, with 160 bytes to a row: row 1 starts at byte 0 and row 8 at byte 1120.
std::string Row(const std::string& screen, int row) { return screen.substr((row - 1) * 160, 160); }

std::string StatsLine(const std::string& err) {
  // The last "exit=" is taken, so the runner's statistics line wins over any earlier text that
  // happens to contain the same word.
  const auto at = err.rfind("exit=");
  // With no "exit=" the result is empty and a comparison against it fails. With no line break
  // after it, the length is so large that substr takes everything to the end.
  return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

// The credits line as cells: the four names in bright white, the rest light grey.
std::string CreditsCells() {
  // The text is 55 characters long, so the cells take 110 bytes; padded with 25 blanks it fills an
  // 80-column row.
  const std::string text = "Coding by marl, helloze to tod, wrenfield and corvane..";
  std::string cells;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The four half-open index spans 10–14, 27–30, 32–41 and 46–53 are the name spans; for
    // example, index 10 is the first character of the first span and index 14 is the comma after
    // it.
    const bool name = (i >= 10 && i < 14) || (i >= 27 && i < 30) || (i >= 32 && i < 41) || (i >= 46 && i < 53);
    cells += text[i];
    cells += static_cast<char>(name ? 0x0F : 0x07);
  }
  return cells;
}

// The cursor is given as column,row, so "1,7" puts the start on row 7 and the credits are expected
// on row 8.
TEST(AppformFlow, QuitThroughMenuLeavesCreditsBelowStartRow) {
  ScratchDir dir;
  const std::string start = VariedScreen();
  dir.Write("start.bin", start);
  dir.Write("keys.txt", "hp<F1><Esc><Tab><Left>H<Enter>");
  // The runner writes the final screen to end.bin and prints its statistics on standard error,
  // where StatsLine finds them.
  const auto r = RunVgarun({"appform", "--screen", "start.bin", "--cursor", "1,7", "--keys", "keys.txt", "--bin",
                            "end.bin", "--stats"},
                           dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A menu quit takes 320 retraces, the same count the graphics-mode start and the output-failure
  // tests expect for their quits.
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=320");
  const std::string end = dir.Read("end.bin");
  ASSERT_EQ(end.size(), 4000u);
  const std::string credits = CreditsCells();
  // Only the first 110 bytes of row 8 are overwritten: the credits text with its two colours.
  EXPECT_EQ(Row(end, 8).substr(0, credits.size()), credits);
  // The 50 cells of row 8 after the credits must still hold the start screen, so the program
  // clears nothing past its own text.
  EXPECT_EQ(Row(end, 8).substr(credits.size()), Row(start, 8).substr(credits.size()));
  for (int row = 1; row <= 25; ++row) {
    if (row != 8) {
      EXPECT_EQ(Row(end, row), Row(start, row)) << "row " << row;
    }
  }
  // Nothing but the runner's own files.
  int files = 0;
  // Any other name in the folder, such as a temporary or saved file, counts against the expected
  // zero.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const auto name = e.path().filename().string();
    if (name != "start.bin" && name != "keys.txt" && name != "end.bin") ++files;
  }
  EXPECT_EQ(files, 0);
}

// Starting on the last row leaves no room below for the credits line, so the screen must scroll
// up.
TEST(AppformFlow, StartOnBottomRowScrollsTwice) {
  ScratchDir dir;
  const std::string start = VariedScreen();
  dir.Write("start.bin", start);
  const auto r = RunVgarun({"appform", "--screen", "start.bin", "--cursor", "5,25", "--keys", "-", "--bin", "end.bin"},
                           dir.path(), "<Up><Enter>");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string end = dir.Read("end.bin");
  // After two scrolls, start row 3 sits on row 1; rows 24 and 25 are left out because the credits
  // and the new bottom line take them.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(end, row), Row(start, row + 2)) << "row " << row;
  const std::string credits = CreditsCells();
  EXPECT_EQ(Row(end, 24).substr(0, credits.size()), credits);
}

// Keys come from standard input ("-"), given as the third argument to RunVgarun.
TEST(AppformFlow, CtrlBreakAtTheMenuEndsWith255) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-", "--stats", "--text", "end.txt"}, dir.path(), "<Down><C-Break>");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.out, "^C\r\n");
  // This run stops after the same single <Down> as the used-up-script test, and both report 128
  // retraces.
  EXPECT_EQ(StatsLine(r.err), "exit=255 retraces=128");
}

// The program reads its typeface from the file that is running, whatever has become of its
// name by then: a copy of appform, started from a shell with keys on standard input (so it
// runs headless in real time), has its name removed, moved or given to another file while its
// start-up fade runs. It still reaches the menu, where Ctrl-Break ends it.
struct ProgramNameCase {
  // Used both as the test-name suffix and as the text PrintTo prints.
  const char* name;
  // Called once the program is running, with the path of the copy, to remove or replace that name.
  std::function<void(const std::filesystem::path& program)> change;
};
// gtest calls PrintTo to name the parameter in its messages, in place of dumping the struct's
// bytes.
void PrintTo(const ProgramNameCase& c, std::ostream* os) { *os << c.name; }

class ProgramNameGone : public ::testing::TestWithParam<ProgramNameCase> {};

TEST_P(ProgramNameGone, TypefaceStillComesFromTheRunningFile) {
  ScratchDir dir, logs;
  const auto program = dir / "appform";
  // A private copy means removing or renaming it touches only this scratch folder, never the built
  // program.
  std::filesystem::copy_file(APPFORM_PATH, program);
  dir.Write("keys.txt", "<C-Break>");
  // exec makes the shell's own process become appform, so run.pid() is the program's pid.
  // Unsetting both display variables keeps the run headless.
  BackgroundProcess run({"sh", "-c", "exec ./appform < keys.txt"}, dir.path(), {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt}}, logs / "run");
  // Once the shell has become the program, the name goes.
  const std::string self = "/proc/" + std::to_string(run.pid()) + "/exe";
  ASSERT_TRUE(PollUntil(std::chrono::seconds(10), [&] {
    std::error_code ec;
    // read_symlink fails, and so does not match, until exec has happened; an error code is used in
    // place of an exception because /proc may not be ready yet.
    return std::filesystem::read_symlink(self, ec) == program;
  }, std::chrono::milliseconds(1)));
  // This runs while the start-up fade is still going, so the typeface must already come from the
  // running file and not from its name.
  GetParam().change(program);
  const auto code = run.WaitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 255) << run.Out() << run.Err();
  // The program must neither fail with a runtime error nor stop before the menu, where the
  // scripted Ctrl-Break prints "^C".
  EXPECT_EQ(run.Out().find("Runtime error"), std::string::npos) << run.Out();
  EXPECT_NE(run.Out().find("^C"), std::string::npos) << run.Out();
}

// The name generator turns each case's name into the test's suffix, for example
// Table/ProgramNameGone.Removed.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramNameGone,
    ::testing::Values(ProgramNameCase{"Removed", [](const auto& p) { std::filesystem::remove(p); }},
                      ProgramNameCase{"Moved", [](const auto& p) { std::filesystem::rename(p, p.string() + ".old"); }},
                      ProgramNameCase{"GivenToAnotherFile",
                                      [](const auto& p) {
                                        std::filesystem::remove(p);
                                        std::ofstream(p) << "not a program\n";
                                      }}),
    [](const ::testing::TestParamInfo<ProgramNameCase>& info) { return std::string(info.param.name); });

// Mode 1 is treated as one the program cannot use, so it should end before drawing anything.
TEST(AppformFlow, UnusableModeEndsAtOnceAndChangesNothing) {
  ScratchDir dir;
  const std::string start = VariedScreen();
  dir.Write("start.bin", start);
  const auto r = RunVgarun({"appform", "--mode", "1", "--screen", "start.bin", "--bin", "end.bin", "--stats"},
                           dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=0");
  // The whole 4000-byte screen comes back byte for byte, with 0 retraces counted.
  EXPECT_EQ(dir.Read("end.bin"), start);
}

// 0x13 is a graphics mode; the run still reaches the menu and the quit, and the credits show in
// the text dump.
TEST(AppformFlow, GraphicsModeAtStartIsReplacedByTextMode) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--mode", "0x13", "--keys", "-", "--text", "end.txt", "--stats"}, dir.path(),
                           "<Up><Enter>");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(StatsLine(r.err), "exit=0 retraces=320");
  const std::string text = dir.Read("end.txt");
  EXPECT_NE(text.find("Coding by marl"), std::string::npos);
}

// A text mode given at start keeps the screen the user left, in every mode the console
// accepts: the colour under the cursor becomes the console's, and what the program writes
// lands on the screen (mode 7's text memory is at B000). The intro's Escape ending writes its
// remark on row 3 in that colour.
class StartTextMode : public ::testing::TestWithParam<const char*> {};

// The program here is intro, not appform; its Escape ending is reached at retrace 64 through the
// "<at 64>" key.
TEST_P(StartTextMode, ConsoleWritesInTheColourUnderTheCursor) {
  ScratchDir dir;
  std::string start;
  // All 2000 cells get the same attribute 0x1E, so any cell the program writes with a different
  // colour breaks the check below.
  for (int i = 0; i < 2000; ++i) start += std::string("x\x1e", 2);  // yellow on blue
  dir.Write("start.bin", start);
  const auto r = RunVgarun({"intro", "--mode", GetParam(), "--screen", "start.bin", "--keys", "-", "--bin", "end.bin"},
                           dir.path(), "<at 64><Esc>");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string end = dir.Read("end.bin");
  ASSERT_EQ(end.size(), 4000u);
  // Row 3 starts at byte 320, since two rows of 80 two-byte cells come before it.
  const std::size_t row3 = 2 * 80 * 2;
  EXPECT_NE(end[row3], ' ') << "no remark on row 3";
  // ASSERT stops at the first wrong cell and reports its index, which is the byte offset halved.
  for (std::size_t i = 0; i < end.size(); i += 2) ASSERT_EQ(static_cast<unsigned char>(end[i + 1]), 0x1E) << "cell " << i / 2;
}

// Each test is named from its mode string, so "7" becomes Mode7.
INSTANTIATE_TEST_SUITE_P(Modes, StartTextMode, ::testing::Values("2", "3", "7"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string("Mode") + info.param;
                         });

// One <Down> and then nothing: the program waits for a key the script does not have.
TEST(AppformFlow, ScriptUsedUpStopsWith124) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-", "--stats"}, dir.path(), "<Down>");
  EXPECT_EQ(r.exitCode, 124);
  EXPECT_NE(r.err.find("key script is used up"), std::string::npos);
  // The runner's status 124 is also the program's reported exit, at 128 retraces.
  EXPECT_EQ(StatsLine(r.err), "exit=124 retraces=128");
}

// The "-at" outputs take RETRACE:FILE and are written when that retrace is reached, here retrace
// 100, in addition to the final outputs.
TEST(AppformFlow, TextAndPictureOutputs) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-", "--text", "end.txt", "--shot", "end.png", "--shot-at",
                            "100:mid.png", "--text-at", "100:mid.txt", "--bin-at", "100:mid.bin"},
                           dir.path(), "<Up><Enter>");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = dir.Read("end.txt");
  // 25 lines of 80 characters; the start screen was blank, the credits stand on row 2.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
  // Each text line is 80 characters plus '\n', so row 2 starts at offset 81.
  EXPECT_EQ(text.substr(81, 80),
            "Coding by marl, helloze to tod, wrenfield and corvane.." + std::string(25, ' '));
  const std::string png = dir.Read("end.png");
  ASSERT_GE(png.size(), 24u);
  // Bytes 1 to 3 of the PNG signature spell "PNG"; byte 0 is not checked.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR width and height, big-endian: the text mode picture is 720x400.
  EXPECT_EQ(static_cast<unsigned char>(png[18]) * 256 + static_cast<unsigned char>(png[19]), 720);
  EXPECT_EQ(static_cast<unsigned char>(png[22]) * 256 + static_cast<unsigned char>(png[23]), 400);
  EXPECT_TRUE(dir.Exists("mid.png"));
  EXPECT_EQ(dir.Read("mid.bin").size(), 4000u);
  // The mid-run text dump must end on a line break, with nothing after the last '\n'.
  EXPECT_EQ(dir.Read("mid.txt").size(), dir.Read("mid.txt").find_last_of('\n') + 1);
}

// No quit path reaches retrace 5000, so the picture is never taken and the runner reports it with
// status 74.
TEST(AppformFlow, PictureAtARetraceNeverReachedIsReported) {
  ScratchDir dir;
  const auto r = RunVgarun({"appform", "--keys", "-", "--shot-at", "5000:late.png"}, dir.path(), "<Up><Enter>");
  EXPECT_EQ(r.exitCode, 74);
  EXPECT_NE(r.err.find("retrace 5000 never began"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.Exists("late.png"));
}

// One row of the usage table: the runner's arguments, its standard input, and a piece of text that
// its single error line must contain.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string stdinText;
  std::string mentions;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class VgarunUsage : public ::testing::TestWithParam<UsageCase> {};

// Status 64 is the runner's answer to bad arguments or bad input, whichever one of the table's
// faults is given.
TEST_P(VgarunUsage, OneLineErrorAndStatus64) {
  ScratchDir dir;
  const auto r = RunVgarun(GetParam().args, dir.path(), GetParam().stdinText);
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_NE(r.err.find(GetParam().mentions), std::string::npos) << r.err;
  // Exactly one '\n' means the fault is a single line, with no usage text or extra output after
  // it.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Each case is named from its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, VgarunUsage,
    ::testing::Values(UsageCase{"UnknownOption", {"appform", "--frobnicate"}, "", "--frobnicate"},
                      UsageCase{"UnknownKeyName", {"appform", "--keys", "-"}, "ab<Escape>", "<Escape>"},
                      UsageCase{"UnknownProgram", {"notepad"}, "", "notepad"},
                      UsageCase{"BadCursor", {"appform", "--cursor", "81,1"}, "", "--cursor"},
                      UsageCase{"MissingValue", {"appform", "--keys"}, "", "--keys"},
                      UsageCase{"ShortScreen", {"appform", "--screen", "-"}, "abc", "4000"},
                      // Numbers are decimal digits only, in range (never clamped)
                      UsageCase{"CursorWithSigns", {"appform", "--cursor", "+1,+1"}, "", "--cursor"},
                      UsageCase{"CursorWithBlanks", {"appform", "--cursor", " 1, 1"}, "", "--cursor"},
                      UsageCase{"CursorColumnZero", {"appform", "--cursor", "0,1"}, "", "--cursor"},
                      UsageCase{"CursorRowPastTheScreen", {"appform", "--cursor", "1,26"}, "", "--cursor"},
                      UsageCase{"CursorThreeNumbers", {"appform", "--cursor", "1,1,1"}, "", "--cursor"},
                      UsageCase{"ModePastTheRange", {"appform", "--mode", "128"}, "", "--mode"},
                      UsageCase{"HexModePastTheRange", {"appform", "--mode", "0x80"}, "", "--mode"},
                      UsageCase{"NegativeMode", {"appform", "--mode", "-1"}, "", "--mode"},
                      UsageCase{"HexWithoutDigits", {"appform", "--mode", "0x"}, "", "--mode"},
                      UsageCase{"ShotAtRetraceZero", {"appform", "--shot-at", "0:a.png"}, "", "--shot-at"},
                      UsageCase{"ShotAtBeyondReach", {"appform", "--shot-at", "1000000001:a.png"}, "", "1000000000"},
                      UsageCase{"TextAtWithoutFile", {"appform", "--text-at", "5:"}, "", "--text-at"},
                      UsageCase{"BinAtNotANumber", {"appform", "--bin-at", "x:a.bin"}, "", "--bin-at"},
                      // File names
                      UsageCase{"EmptyTextName", {"appform", "--text", ""}, "", "--text needs a file name"},
                      UsageCase{"TextAndBinOneFile", {"appform", "--text", "f", "--bin", "f"}, "", "same file"},
                      UsageCase{"ShotAtTwiceOneFile", {"appform", "--shot-at", "5:a.png", "--shot-at", "9:a.png"}, "",
                                "same file"},
                      UsageCase{"TextAndBinAtOneFileSpeltTwoWays", {"appform", "--text", "f", "--bin-at", "3:./f"}, "",
                                "same file"},
                      UsageCase{"KeysIsAFolder", {"appform", "--keys", "."}, "", "cannot read ."},
                      UsageCase{"KeysMissing", {"appform", "--keys", "none.txt"}, "", "cannot read none.txt"},
                      UsageCase{"KeysAndScreenBothStandardInput", {"appform", "--keys", "-", "--screen", "-"}, "",
                                "standard input"},
                      UsageCase{"ScreenIsAFolder", {"appform", "--screen", "."}, "", "cannot read ."},
                      UsageCase{"ScreenWithoutEnd", {"appform", "--screen", "/dev/zero"}, "", "not more"},
                      // Key scripts
                      UsageCase{"KeysWithoutEnd", {"appform", "--keys", "/dev/zero"}, "", "U+0000 at byte 0"},
                      UsageCase{"PictureOfEnter", {"appform", "--keys", "-"}, "H\xE2\x99\xAA", "write <Enter>"},
                      UsageCase{"NotUtf8", {"appform", "--keys", "-"}, "<Up>\xFF", "not UTF-8 at byte 4"},
                      UsageCase{"AtNotLater", {"appform", "--keys", "-"}, "<at 9><Up><at 9><Enter>", "not later"},
                      UsageCase{"AtNoRunReaches", {"intro", "--keys", "-"}, "<at 18446744073709551615><Esc>",
                                "1000000000"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

}  // namespace
