// The intro's modules: the scroll path, pixel addressing and the display start, the fade rule,
// and whole runs on the headless machine for the frame loop, its endings and the fade
// schedule as the DAC shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/retrace_dac.h"
#include "intro/canvas.h"
#include "intro/fade.h"
#include "intro/main.h"
#include "intro/path.h"
#include "platform/api.h"
#include "platform/console.h"
#include "platform/frontends/headless/headless_host.h"
#include "platform/frontends/headless/runner.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// ---- scroll path ---------------------------------------------------------------------------

struct PathRow {
  // Index a of a path point, the x and y the table must hold there, and the display start one step
  // from that point must give: y*160 + x, e.g. 190*160 - 120 = 30280.
  int a, x, y;
  unsigned start;
};
// gtest calls this to name a failing parameter, and the point index is enough to find the row.
void PrintTo(const PathRow& r, std::ostream* os) { *os << "a=" << r.a; }

class PathTable : public ::testing::TestWithParam<PathRow> {};

TEST_P(PathTable, Row) {
  // Each row builds the table itself instead of relying on another test to have done it.
  BuildPath();
  const PathRow& r = GetParam();
  EXPECT_EQ(pathTable[r.a].x, r.x);
  EXPECT_EQ(pathTable[r.a].y, r.y);
  // Pointing pathIndex at the row makes StepPath use exactly that point. Rows 0 and 360 expect the
  // same values, so the table has a point 360 equal to point 0.
  pathIndex = static_cast<std::int16_t>(r.a);
  StepPath();
  EXPECT_EQ(displayStart, r.start);
}

INSTANTIATE_TEST_SUITE_P(Rows, PathTable,
                         ::testing::Values(PathRow{0, -120, 190, 30280}, PathRow{1, -123, 190, 30277},
                                           PathRow{3, -128, 189, 30112}, PathRow{22, -160, 137, 21760},
                                           PathRow{45, -120, 36, 5640}, PathRow{60, -85, 10, 1515},
                                           PathRow{67, -80, 16, 2480}, PathRow{90, -120, 100, 15880},
                                           PathRow{180, -120, 10, 1480}, PathRow{240, -85, 190, 30315},
                                           PathRow{298, -157, 10, 1443}, PathRow{359, -117, 190, 30283},
                                           PathRow{360, -120, 190, 30280}));

TEST(Path, RangeAndWrap) {
  BuildPath();
  EXPECT_EQ(pathIndex, 0);
  // lo and hi start at the two ends of the 16-bit range, so the first step sets both.
  unsigned lo = 65535, hi = 0;
  // 361 steps visit points 0 to 360 once each. The lowest start, 1443, is point 298 (10*160 -
  // 157).
  for (int i = 0; i <= 360; ++i) {
    StepPath();
    lo = std::min<unsigned>(lo, displayStart);
    hi = std::max<unsigned>(hi, displayStart);
  }
  EXPECT_EQ(lo, 1443u);
  EXPECT_EQ(hi, 30317u);
  // After point 360 the next step uses point 0 again.
  EXPECT_EQ(pathIndex, 0);
  StepPath();
  EXPECT_EQ(displayStart, 30280u);
  EXPECT_EQ(pathIndex, 1);
}

// ---- canvas --------------------------------------------------------------------------------

using Canvas = MachineTest;

TEST_F(Canvas, PutPixelAddressing) {
  // Each case writes 0x5A and checks that only plane x%4 at byte y*160 + x/4 changed. For example
  // (5,1) gives plane 1 at 160 + 1 = 161, and (639,399) gives the last byte, 63999.
  InitCanvas();
  struct Case {
    int x, y, plane;
    unsigned offset;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{5, 1, 1, 161}, Case{639, 399, 3, 63999}, Case{2, 0, 2, 0}}) {
    PutPixel(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y), 0x5A);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(machine.adapter.Plane(p)[c.offset], p == c.plane ? 0x5A : 0) << c.x << "," << c.y << " plane " << p;
    }
    // Clearing the byte again keeps this write out of the next case's check of all four planes.
    // Case (2,0) shares offset 0 with (0,0) but lies in another plane.
    machine.adapter.Plane(c.plane)[c.offset] = 0;
  }
}

TEST_F(Canvas, InitCanvasClearsEverythingAndStartsAtZero) {
  // Filling with 0xEE first shows that InitCanvas clears all plane memory, not only bytes that
  // were already zero.
  std::fill(machine.adapter.planes.begin(), machine.adapter.planes.end(), 0xEE);
  InitCanvas();
  EXPECT_TRUE(std::all_of(machine.adapter.planes.begin(), machine.adapter.planes.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(vga::CrtcStartAddress(machine.adapter), 0);
  // Offset 0x50 with byte mode (0x17 bit 6 set, 0x14 bit 6 clear) gives rows of 160 bytes, the
  // stride PutPixel uses. In the sequencer memory mode, odd/even is off and chain-4 is off, so
  // each plane is addressed on its own.
  EXPECT_EQ(machine.adapter.crtc.reg[0x13], 0x50);
  EXPECT_EQ(machine.adapter.crtc.reg[0x14] & 0x40, 0);
  EXPECT_EQ(machine.adapter.crtc.reg[0x17] & 0x40, 0x40);
  EXPECT_EQ(machine.adapter.seq.reg[4] & 0x0C, 0x04);
}

TEST_F(Canvas, SetDisplayStartWritesHighThenLow) {
  std::vector<platform::Machine::PortWrite> log;
  // Pointing portLog at a local vector records each port write in order: the register index to
  // 0x3D4, then the data to 0x3D5.
  machine.portLog = &log;
  SetDisplayStart(30280);
  // 30280 is 0x7648, so register 0x0C takes the high byte 0x76 and register 0x0D the low byte
  // 0x48.
  const std::vector<platform::Machine::PortWrite> expected = {{0x3D4, 0x0C}, {0x3D5, 0x76}, {0x3D4, 0x0D}, {0x3D5, 0x48}};
  EXPECT_EQ(log, expected);
  // Shown from the next retrace on: top-left pixel column 160, row 189.
  EXPECT_EQ(machine.adapter.latchedStart, 0);
  // The adapter copies the start into latchedStart only when a retrace begins, and WaitRetrace
  // reaches that point.
  WaitRetrace();
  EXPECT_EQ(machine.adapter.latchedStart, 30280);
}

// ---- fades ---------------------------------------------------------------------------------

TEST(Fade, StepPaletteMovesOneUnit) {
  Palette256 work{}, target{};
  // With equal palettes StepPalette reports no change, which is what a fade loop tests to stop.
  EXPECT_FALSE(StepPalette(work, target));
  work[0] = 10;
  target[0] = 5;
  work[1] = 5;
  target[1] = 10;
  // Each component moves one unit toward its target: down for entry 0, up for entry 1.
  EXPECT_TRUE(StepPalette(work, target));
  EXPECT_EQ(work[0], 9);
  EXPECT_EQ(work[1], 6);
  Palette256 up{};
  Palette256 goal{};
  // Only the last of the 768 components differs, by 63, so 63 calls change it and the 64th returns
  // false.
  goal[767] = 63;
  int calls = 0;
  while (StepPalette(up, goal)) ++calls;
  EXPECT_EQ(calls, 63);
}

// The frame count at which the loop's end condition holds, for a picture palette.
struct ScheduleCase {
  const char* name;
  std::uint8_t maxComponent;  // every component of entries 1..255
  // The frame on which fadingIn is first seen false.
  int fadeInEndsOnTick;
  int loopEndsAfterFrame;
};
void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class FadeSchedule : public MachineTest, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(FadeSchedule, Ends) {
  const ScheduleCase& c = GetParam();
  WorkPalette.fill(c.maxComponent);
  // The palette is filled whole and then entry 0's three components are cleared, so only entries
  // 1..255 carry maxComponent.
  WorkPalette[0] = WorkPalette[1] = WorkPalette[2] = 0;
  InitFades();
  // Resets the shared frame state a previous test may have left behind.
  lastKey = 0;
  frameCount = 0;
  int fadeInEnded = 0;
  // One FadeTick per frame, each waiting for one retrace, so retraces must equal frames. The loop
  // stops once the intro is ending and no fade-out is still running.
  do {
    ++frameCount;
    FadeTick();
    if (!fadeInEnded && !fadingIn) fadeInEnded = frameCount;
  } while (!(introEnding && !fadingOut));
  EXPECT_EQ(fadeInEnded, c.fadeInEndsOnTick);
  EXPECT_EQ(frameCount, c.loopEndsAfterFrame);
  EXPECT_EQ(machine.retraces, static_cast<std::uint64_t>(c.loopEndsAfterFrame));
}

// The counts fit one fade-in step every four frames plus a final check: 4 + 32*4 = 132 and 4 +
// 63*4 = 256. The loop ends at 1002 with nothing to fade out, and two frames later for each unit:
// 1002 + 32*2 = 1066 and 1002 + 63*2 = 1128.
INSTANTIATE_TEST_SUITE_P(Palettes, FadeSchedule,
                         ::testing::Values(ScheduleCase{"AllBlack", 0, 4, 1002}, ScheduleCase{"AtMost32", 32, 132, 1066},
                                           ScheduleCase{"Up to 63", 63, 256, 1128}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Spaces are removed because gtest accepts only letters, digits and
                           // underscores in parameter names.
                           n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
                           return n;
                         });

using DacToBlack = MachineTest;

TEST_F(DacToBlack, KeepsEntryZeroAndTakes64Retraces) {
  // Entry 0 must keep its colour while entry 200, set bright, must end black.
  SetDacEntry(0, 10, 20, 30);
  SetDacEntry(200, 63, 1, 0);
  FadeDacToBlack();
  EXPECT_EQ(machine.retraces, 64u);
  const auto& e = machine.adapter.dac.entries;
  EXPECT_EQ(e[0], (std::array<std::uint8_t, 3>{10, 20, 30}));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(e[i], (std::array<std::uint8_t, 3>{0, 0, 0})) << i;
  // The retrace count shows the fade waits its full 64 retraces even when no component changes.
  FadeDacToBlack();  // already black: still 64 retraces
  EXPECT_EQ(machine.retraces, 128u);
}

// ---- whole runs ----------------------------------------------------------------------------


// Runs the intro headless with a key script, recording the DAC at every retrace.
struct IntroRun {
  std::vector<std::array<std::array<std::uint8_t, 3>, 256>> dacAtRetrace;  // index n: retrace n began
  std::uint64_t retraces = 0;
  // Stays -1 unless RunProgram returns.
  int exitCode = -1;
  int keysLeft = 0;
  // Stored 1-based, one more than the BIOS cursor fields.
  int cursorCol = 0, cursorRow = 0;
  // The BIOS video mode when the run ends.
  std::uint8_t mode = 0;
  // Cleared if, at any retrace in the canvas mode, a plane holds a nonzero byte at offsets
  // 64000..65535. That area lies past 400 rows of 160 bytes.
  bool highOffsetsStayedZero = true;
  // The 80 characters of screen row 3 after the run.
  std::string row3;
};

IntroRun RunIntroHeadless(const std::string& keys) {
  IntroRun run;
  platform::Machine m;
  platform::HeadlessHost host(platform::ParseKeyScript(keys).keys);
  // Index 0 is a placeholder, so the first retrace's snapshot lands at index 1.
  run.dacAtRetrace.resize(1);
  host.EveryRetrace([&run](platform::Machine& mm, std::uint64_t) {
    run.dacAtRetrace.push_back(mm.adapter.dac.entries);
    if (mm.adapter.seq.reg[4] == 0x06) {  // the canvas mode
      for (int p = 0; p < 4; ++p) {
        const auto* plane = mm.adapter.Plane(p);
        if (!std::all_of(plane + 64000, plane + 65536, [](auto b) { return b == 0; })) run.highOffsetsStayedZero = false;
      }
    }
  });
  // Everything after this reads the machine as the program left it.
  run.exitCode = platform::RunProgram(m, host, {"intro", IntroMain, ""}, platform::TimeMode::Virtual).code;
  run.retraces = m.retraces;
  run.keysLeft = m.keyboard.Count();
  run.cursorCol = m.bios.cursorCol + 1;
  run.cursorRow = m.bios.cursorRow + 1;
  run.mode = m.bios.mode;
  for (int col = 1; col <= 80; ++col) run.row3 += static_cast<char>(platform::ScreenCell(m, col, 3).ch);
  return run;
}

// The DAC after frame f has made its palette step: what the next retrace finds.
const std::array<std::array<std::uint8_t, 3>, 256>& AfterFrame(const IntroRun& run, int f) {
  // The first 64 retraces belong to the fade before the frames, and frame f waits on retrace 64 +
  // f. Its palette step is seen when retrace 64 + f + 1 begins, so frame 4 maps to index 69.
  return run.dacAtRetrace.at(static_cast<std::size_t>(64 + f + 1));
}

bool ArtworkEquals(const std::array<std::array<std::uint8_t, 3>, 256>& dac, int scale) {
  // Only entries 11 to 90 are compared, each component against the picture palette capped at
  // scale. Scale 0 therefore means black.
  for (int i = 11; i <= 90; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (dac[i][k] != std::min<int>(PicturePalette[3 * i + k], scale)) return false;
    }
  }
  return true;
}

bool ArtworkBlack(const std::array<std::array<std::uint8_t, 3>, 256>& dac) { return ArtworkEquals(dac, 0); }

TEST(IntroRun, FullRunAndFadeSchedule) {
  const IntroRun run = RunIntroHeadless("");
  EXPECT_EQ(run.exitCode, 0);
  // 1192 is 64 retraces before the frames plus 1128 frames, the same frame count as the 'Up to 63'
  // schedule.
  EXPECT_EQ(run.retraces, 1192u);
  EXPECT_EQ(run.mode, 3);
  EXPECT_TRUE(run.highOffsetsStayedZero);
  EXPECT_EQ(run.row3, std::string(80, ' '));
  ASSERT_GE(run.dacAtRetrace.size(), 1192u);
  auto allBlack = [](const auto& dac) {
    return std::all_of(dac.begin(), dac.end(), [](const auto& e) { return e[0] == 0 && e[1] == 0 && e[2] == 0; });
  };
  // The fade-in's first step shows only after frame 4, when every artwork component is capped at
  // 1.
  EXPECT_TRUE(allBlack(AfterFrame(run, 3)));
  EXPECT_FALSE(allBlack(AfterFrame(run, 4)));
  EXPECT_TRUE(ArtworkEquals(AfterFrame(run, 4), 1));
  EXPECT_FALSE(ArtworkEquals(AfterFrame(run, 127), 63));
  EXPECT_TRUE(ArtworkEquals(AfterFrame(run, 128), 63));
  // Entry 255 climbs until frame 252. From then until frame 1001 the DAC does not change, and the
  // fade-out begins with frame 1002.
  EXPECT_EQ(AfterFrame(run, 251)[255][0], 62);
  EXPECT_EQ(AfterFrame(run, 252)[255][0], 63);
  EXPECT_EQ(AfterFrame(run, 1001), AfterFrame(run, 252));
  EXPECT_NE(AfterFrame(run, 1002), AfterFrame(run, 1001));
  EXPECT_FALSE(ArtworkBlack(AfterFrame(run, 1063)));
  EXPECT_TRUE(ArtworkBlack(AfterFrame(run, 1064)));
  // Entry 255 reaches 0 after frame 1126, two frames before the last frame, 1128.
  EXPECT_EQ(AfterFrame(run, 1125)[255][0], 1);
  EXPECT_EQ(AfterFrame(run, 1126)[255][0], 0);
}

TEST(IntroRun, EscapeWhenRetrace64BeginsEndsWithTheRemark) {
  // The Escape arrives as retrace 64 begins, so frame 1 reads it. The run then takes 64 more
  // retraces: 64 + 1 + 64 = 129.
  const IntroRun run = RunIntroHeadless("<at 64><Esc>");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.retraces, 129u);
  EXPECT_EQ(run.mode, 3);
  // The remark is 61 characters long, padded with spaces to the 80-column row.
  EXPECT_EQ(run.row3, std::string(Remark.View()) + std::string(80 - 61, ' '));
  EXPECT_EQ(run.cursorCol, 1);
  EXPECT_EQ(run.cursorRow, 16);
}

struct EscapeCase {
  const char* name;
  const char* keys;
  std::uint64_t retraces;
  int keysLeft;
};
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class IntroEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(IntroEscape, Ending) {
  const IntroRun run = RunIntroHeadless(GetParam().keys);
  EXPECT_EQ(run.retraces, GetParam().retraces);
  // keysLeft counts keys still in the BIOS buffer, such as an Escape whose release was seen before
  // a frame read it.
  EXPECT_EQ(run.keysLeft, GetParam().keysLeft);
  EXPECT_EQ(run.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntroEscape,
    ::testing::Values(
        // Pressed and released during the fade before the frames: port 0x60 shows the release
        // by frame 1; the Escape character stays in the buffer and the intro runs to its end.
        EscapeCase{"ReleasedBeforeTheFirstFrame", "<at 60><hold 1><Esc>", 1192, 1},
        // A key typed before is read first; Escape still held on frame 2 ends the loop then.
        EscapeCase{"KeyTypedBeforeIsReadFirst", "<at 60>a<at 64><Esc>", 64 + 2 + 64, 0},
        // Released before frame 2: the loop goes on, the Escape stays in the buffer.
        EscapeCase{"ReleasedBeforeTheSecondRead", "<at 60>a<at 64><hold 1><Esc>", 1192, 1},
        // Escape after frame 1000 cuts the fade-out short.
        EscapeCase{"DuringTheFadeOut", "<at 1100><Esc>", 1100 + 1 + 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
