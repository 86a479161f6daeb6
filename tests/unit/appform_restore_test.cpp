// The application generator's face: palette fades, the font swap through the program file,
// and a full run that leaves palette, font and screen as it found them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "appform/font.h"
#include "appform/lineedit.h"
#include "appform/main.h"
#include "appform/palette.h"
#include "common/retrace_dac.h"
#include "platform/api.h"
#include "platform/console.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/frontends/headless/keyscript.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// ---- fades ---------------------------------------------------------------------------------

struct FadeCase {
  const char* name;
  std::uint8_t saved;    // red of entry 7 at start-up
  std::uint8_t current;  // red of entry 7 before FadeIn
  int pass;              // after this pass of FadeIn
  std::uint8_t value;    // the red component is this
};
// Gives GoogleTest the case name to print in failure messages, so a failing row is shown by name
// instead of as raw bytes.
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

// Records entry 7 when each retrace begins: at retrace n the DAC shows passes 1..n-1.
struct DacRecorder : testing_support::ScriptedHost {
  // The leading 0 is a placeholder, so red[n] holds the value seen when retrace n begins. By the
  // rule above, that is the value after pass n-1, which is why the test reads red[pass + 1].
  std::vector<std::uint8_t> red{0};
  // Only the red component of entry 7 is recorded; the retrace-count argument is not used.
  void OnRetrace(platform::Machine& m, std::uint64_t) override { red.push_back(m.adapter.dac.entries[7][0]); }
};

class FadeInCases : public MachineTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeInCases, Component) {
  const FadeCase& c = GetParam();
  DacRecorder recorder;
  machine.host = &recorder;
  // Entry 7 is set to `saved` and captured by SaveStartupPalette before it is changed to
  // `current`, so FadeIn moves from `current` towards `saved`.
  SetDacEntry(7, c.saved, 0, 0);
  SaveStartupPalette();
  SetDacEntry(7, c.current, 0, 0);
  FadeIn();
  // FadeIn always takes 64 retraces, one pass per retrace, whatever the start and target values
  // are.
  EXPECT_EQ(machine.retraces, 64u);
  recorder.red.push_back(ReadDacEntry(7).red);  // after pass 64
  // 66 is the placeholder, plus one value for each of the 64 retraces, plus the value read after
  // the last pass.
  ASSERT_EQ(recorder.red.size(), 66u);
  EXPECT_EQ(recorder.red[static_cast<std::size_t>(c.pass) + 1], c.value);
}

// From 0 towards a saved 63, red reads 62 after pass 62 and 63 after pass 63, and stays 63 after
// pass 64. A saved 20 is reached at pass 20. A current 30 above a saved 10 is left at 30, and a
// saved 0 stays 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FadeInCases,
    ::testing::Values(FadeCase{"Saved63NotYetOnPass62", 63, 0, 62, 62}, FadeCase{"Saved63ReachedOnPass63", 63, 0, 63, 63},
                      FadeCase{"Saved63KeptOnPass64", 63, 0, 64, 63}, FadeCase{"SavedVReachedOnPassV", 20, 0, 20, 20},
                      FadeCase{"AboveSavedIsKept", 10, 30, 64, 30}, FadeCase{"SavedZeroStaysZero", 0, 0, 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

using Fades = MachineTest;

TEST_F(Fades, BlackStaysBlackAndStillTakes64Retraces) {
  // With every entry already black there is nothing to fade, yet the pass count and the port
  // traffic must stay the same.
  for (int i = 0; i < 256; ++i) SetDacEntry(static_cast<std::uint8_t>(i), 0, 0, 0);
  std::vector<platform::Machine::PortWrite> log;
  // Records each port write FadeOut makes, for the 0x3C8 count below.
  machine.portLog = &log;
  FadeOut();
  EXPECT_EQ(machine.retraces, 64u);
  // Every entry is written back in every pass: 64 x 256 index writes to 0x3C8.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& w) { return w.port == 0x3C8; }), 64 * 256);
  for (const auto& e : machine.adapter.dac.entries) EXPECT_EQ(e, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST_F(Fades, OutThenInGivesEveryComponentBack) {
  // A fixed seed keeps the palette the same from run to run; `% 64` keeps each component within
  // the DAC's range 0..63.
  std::mt19937 rng(3);
  for (int i = 0; i < 256; ++i) {
    SetDacEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(rng() % 64), static_cast<std::uint8_t>(rng() % 64),
                static_cast<std::uint8_t>(rng() % 64));
  }
  const auto start = machine.adapter.dac.entries;
  // The palette has to be saved before FadeOut blackens it, since FadeIn fades back towards what
  // was saved.
  SaveStartupPalette();
  FadeOut();
  for (const auto& e : machine.adapter.dac.entries) EXPECT_EQ(e, (std::array<std::uint8_t, 3>{0, 0, 0}));
  FadeIn();
  EXPECT_EQ(machine.adapter.dac.entries, start);
  // Two fades of 64 retraces each.
  EXPECT_EQ(machine.retraces, 128u);
}

// ---- font ----------------------------------------------------------------------------------

class Font : public MachineTest {
 protected:
  // Writes a program file of `size` bytes whose last 1536 bytes before `end` hold `glyphFill`: 96
  // glyphs of 16 bytes, for codes 32..127. For 4096 + 1664 = 5760 bytes, end is 5760 and the
  // glyphs fill 4224..5759. For 1751 bytes, end is 1744 and the glyphs start at 208.
  std::filesystem::path WriteProgramFile(std::size_t size, std::uint8_t glyphFill) {
    // The process id in the name keeps test processes running side by side from sharing one file.
    const auto path = std::filesystem::temp_directory_path() / ("fonttest-" + std::to_string(::getpid()) + ".bin");
    // The block that ends at the last multiple of 16: header records then glyphs.
    const std::size_t end = size / 16 * 16;
    // Files above 1 MiB are made sparse, so the multi-GiB cases below write only the glyph block.
    if (size > kSparseFrom) {
      // Only the block holds data; the rest of the file is a hole that reads as zeros.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_GE(fd, 0);
      // ftruncate sets the full length without writing it, which leaves the hole.
      EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
      const std::vector<char> glyphs(1664 - 128, static_cast<char>(glyphFill));
      EXPECT_EQ(::pwrite(fd, glyphs.data(), glyphs.size(), static_cast<off_t>(end - 1664 + 128)),
                static_cast<ssize_t>(glyphs.size()));
      ::close(fd);
    } else {
      std::vector<char> bytes(size, 0x11);
      // Below 1664 bytes (for example 1663, where end is 1648, or 0) no glyph block fits, and the
      // file holds only 0x11 bytes.
      if (end >= 1664) std::fill(bytes.begin() + static_cast<long>(end - 1664 + 128), bytes.begin() + static_cast<long>(end), glyphFill);
      std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // LoadTailFont reads the file at this path.
    machine.SetProgramPath(path.string());
    return path;
  }
  static constexpr std::size_t kSparseFrom = std::size_t{1} << 20;
};

TEST_F(Font, TailFontReplacesOnly32To127AndRestoreBringsAllBack) {
  const auto path = WriteProgramFile(4096 + 1664, 0x5A);
  const auto before = machine.adapter.planes;
  SaveFont();
  LoadTailFont();
  // Plane 2 holds the font: 32 bytes per code, of which the first 16 are glyph rows.
  const std::uint8_t* plane2 = machine.adapter.Plane(2);
  for (int code = 0; code < 256; ++code) {
    for (int i = 0; i < 16; ++i) {
      // Codes 32..127 come from the file. Every other code keeps its glyph as captured in
      // `before`, where plane 2 starts at 2 * 0x10000.
      const std::uint8_t expected = code >= 32 && code <= 127 ? 0x5A : before[2 * 0x10000 + code * 32 + i];
      ASSERT_EQ(plane2[code * 32 + i], expected) << "code " << code;
    }
  }
  RestoreFont();
  EXPECT_EQ(machine.adapter.planes, before);  // bytes 16..31 of each slot were never touched
  // Text addressing is back: B800 reaches characters and attributes.
  ConsoleInit();
  ConWrite(static_cast<std::uint8_t>('Q'));
  EXPECT_EQ(machine.adapter.Plane(0)[0], 'Q');
  std::filesystem::remove(path);
}

struct SizeCase {
  const char* name;
  std::size_t size;
  int exitCode;  // -1: loads
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ProgramFileSize : public Font, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ProgramFileSize, LoadsOrStops) {
  const auto path = WriteProgramFile(GetParam().size, 0x3C);
  // RunAsProgram returns -1 when the action returns normally, and the exit code when the action
  // stops the program.
  const int code = RunAsProgram([] { LoadTailFont(); });
  EXPECT_EQ(code, GetParam().exitCode);
  if (code == -1) {
    // Byte 3 of code 65's slot lies inside the glyph block, so it must hold the fill.
    EXPECT_EQ(machine.adapter.Plane(2)[65 * 32 + 3], 0x3C);
  } else {
    EXPECT_NE(host.stdoutText.find("Runtime error 100 at "), std::string::npos);
  }
  std::filesystem::remove(path);
}

// A file shorter than 1664 bytes stops with code 100. From 1664 bytes on, including sizes past 2
// GiB and at 32 GiB, the font loads, and any tail past the last multiple of 16 is ignored.
INSTANTIATE_TEST_SUITE_P(Table, ProgramFileSize,
                         ::testing::Values(SizeCase{"Exactly1664", 1664, -1}, SizeCase{"OneByteShort", 1663, 100},
                                           SizeCase{"NotAMultipleOf16", 1664 + 16 * 5 + 7, -1}, SizeCase{"Empty", 0, 100},
                                           // Beyond the reach of 32-bit sizes and record counts.
                                           SizeCase{"Above2GiB", (std::size_t{2} << 30) + 1664, -1},
                                           SizeCase{"Exactly32GiB", std::size_t{32} << 30, -1},
                                           SizeCase{"Above64GiB", (std::size_t{64} << 30) + 1664, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Font, MissingProgramFileStopsWith2) {
  machine.SetProgramPath("/nonexistent-dir-for-test/appform");
  // A path whose folder is missing gives exit code 3; an absent file in an existing folder gives
  // 2.
  EXPECT_EQ(RunAsProgram([] { LoadTailFont(); }), 3);
  machine.SetProgramPath((std::filesystem::temp_directory_path() / "no-such-appform").string());
  EXPECT_EQ(RunAsProgram([] { LoadTailFont(); }), 2);
}

// ---- a whole run ---------------------------------------------------------------------------

TEST(AppformRun, FullApplicationPutsPaletteFontAndScreenBack) {
  const auto dir = std::filesystem::temp_directory_path() / ("appform-run-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  // The run works in its own temporary folder, so any file it writes there is removed by
  // remove_all below.
  std::filesystem::current_path(dir);

  platform::Machine m;
  // The keys as typed: Down, Enter, "kestrel", Enter, ten times "x" followed by Enter, and a last
  // Enter.
  std::string keys = "<Down><Enter>kestrel<Enter>";
  for (int i = 0; i < 10; ++i) keys += "x<Enter>";
  keys += "<Enter>";
  platform::HeadlessHost host(platform::ParseKeyScript(keys).keys);
  // A start screen and palette of the user's own.
  for (int k = 0; k < 2000; ++k) {
    // Each of the 2000 cells gets a character from 0x20 to 0x79 and an attribute from 1 to 0x7E,
    // so a screen that is not put back shows up in the comparison below.
    m.adapter.Plane(0)[2 * k] = static_cast<std::uint8_t>(0x20 + k % 90);
    m.adapter.Plane(1)[2 * k] = static_cast<std::uint8_t>(1 + k % 0x7E);
  }
  // A non-default DAC entry, which the palette restore has to put back.
  m.adapter.dac.entries[200] = {5, 6, 7};
  const auto planesBefore = m.adapter.planes;
  const auto dacBefore = m.adapter.dac.entries;
  const int code = platform::RunProgram(m, host, {"appform", AppformMain, APPFORM_PATH}, platform::TimeMode::Virtual).code;
  // The old working folder is restored before any assertion runs, so a failing check does not
  // leave the process in a removed folder.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(code, 0);
  // In virtual time the whole run, fades included, takes exactly 512 retraces.
  EXPECT_EQ(m.retraces, 512u);
  EXPECT_EQ(m.adapter.dac.entries, dacBefore);
  for (int c = 0; c < 256; ++c) {
    for (int i = 0; i < 32; ++i) {
      // All 32 bytes of each slot are compared, so bytes 16..31 must be unchanged as well.
      ASSERT_EQ(m.adapter.Plane(2)[c * 32 + i], planesBefore[2 * 0x10000 + c * 32 + i]) << "glyph " << c;
    }
  }
  // Every cell is back but row 2, which holds the credits line now (the cursor started on row 1).
  for (int k = 0; k < 2000; ++k) {
    // k / 80 == 1 is the second screen row, which the credits line overwrites.
    if (k / 80 == 1) continue;
    ASSERT_EQ(m.adapter.Plane(0)[2 * k], planesBefore[2 * k]) << "cell " << k;
    ASSERT_EQ(m.adapter.Plane(1)[2 * k], planesBefore[0x10000 + 2 * k]) << "cell " << k;
  }
  EXPECT_EQ(platform::ScreenCell(m, 1, 2).ch, 'C');
  EXPECT_EQ(m.bios.cursorType, 0x0607);
}

}  // namespace
