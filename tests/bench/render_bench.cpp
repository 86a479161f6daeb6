// Scan-out speed of a full text screen and of an unchained 256-colour screen, and the
// throughput of a whole headless run with every frame rendered (the runner's bar: over 2,000
// emulated frames a second).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "appform/main.h"
#include "intro/main.h"
#include "platform/bios.h"
#include "platform/frontends/headless/runner.h"
#include "platform/machine.h"
#include "platform/vga/render.h"

namespace {

void Out(platform::Machine& m, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  m.Out8(port, index);
  m.Out8(static_cast<std::uint16_t>(port + 1), value);
}

std::uint8_t In(platform::Machine& m, std::uint16_t port, std::uint8_t index) {
  m.Out8(port, index);
  return m.In8(static_cast<std::uint16_t>(port + 1));
}

// Mode 3 with all 2000 cells in use: every character code, every attribute (blinking ones
// included), the cursor in the middle of the screen.
void BM_RenderTextMode(benchmark::State& state) {
  platform::Machine m;
  for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
    vga::MemWrite(m.adapter, 0xB8000 + cell * 2, static_cast<std::uint8_t>(cell * 7 + 1));
    vga::MemWrite(m.adapter, 0xB8000 + cell * 2 + 1, static_cast<std::uint8_t>(cell * 13 + 0x17));
  }
  platform::BiosSetCursorPos(m, 40, 12);
  vga::LatchStartAddress(m.adapter);
  vga::Picture picture;
  for (auto _ : state) {
    vga::Render(m.adapter, 0, picture);  // frame 0: cursor and blinking characters shown
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  if (picture.width != 720 || picture.height != 400) state.SkipWithError("text picture is not 720x400");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderTextMode);

// Mode 0x13 unchained the way the intro does it, all four planes filled with a pattern; the
// display's 640x400 picture (argument 0) or the window's compact 320x200 one (argument 1).
void BM_Render256(benchmark::State& state) {
  const bool compact = state.range(0) != 0;
  platform::Machine m;
  platform::BiosSetMode(m, 0x13);
  Out(m, 0x3C4, 4, static_cast<std::uint8_t>((In(m, 0x3C4, 4) & 0xC7) | 0x04));
  Out(m, 0x3C4, 2, 0x0F);
  Out(m, 0x3D4, 0x14, static_cast<std::uint8_t>(In(m, 0x3D4, 0x14) & ~0x40));
  Out(m, 0x3D4, 0x17, static_cast<std::uint8_t>(In(m, 0x3D4, 0x17) | 0x40));
  Out(m, 0x3D4, 0x13, 0x50);
  for (int plane = 0; plane < 4; ++plane) {
    Out(m, 0x3C4, 2, static_cast<std::uint8_t>(1 << plane));
    for (std::uint32_t off = 0; off < 0x10000; ++off) {
      vga::MemWrite(m.adapter, 0xA0000 + off, static_cast<std::uint8_t>(off * 3 + plane * 61 + (off >> 8)));
    }
  }
  vga::LatchStartAddress(m.adapter);
  vga::Picture picture;
  for (auto _ : state) {
    if (compact) {
      vga::RenderCompact(m.adapter, 0, picture);
    } else {
      vga::Render(m.adapter, 0, picture);
    }
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  if (picture.ShownWidth() != 640 || picture.ShownHeight() != 400) {
    state.SkipWithError("256-colour picture is not 640x400 on the display");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Render256)->Arg(0)->Arg(1);

// The application generator from start to its quit path, headless in virtual time, rendering
// the picture at every retrace. Reports retraces (emulated frames) per second of wall time.
void BM_HeadlessAppformRun(benchmark::State& state) {
  platform::RunOptions options;
  options.entry = AppformMain;
  options.keys = "H<Enter>";
  options.renderEveryFrame = true;
  options.programFile = APPFORM_PATH;  // appform reads its typeface from there
  std::uint64_t retraces = 0;
  for (auto _ : state) {
    const platform::RunResult r = platform::RunHeadless(options);
    if (r.exitCode != 0 || r.scriptExhausted || !r.errors.empty()) {
      state.SkipWithError("the quit path did not end normally");
      break;
    }
    retraces += r.retraces;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(retraces), benchmark::Counter::kIsRate);
  state.counters["retraces/run"] =
      benchmark::Counter(static_cast<double>(retraces), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HeadlessAppformRun)->Unit(benchmark::kMillisecond);

// The whole intro headless in virtual time: 1192 retraces, drawing the canvas pixel by pixel
// through the ports, with and without rendering each frame.
void BM_HeadlessIntroRun(benchmark::State& state) {
  platform::RunOptions options;
  options.entry = IntroMain;
  options.renderEveryFrame = state.range(0) != 0;
  std::uint64_t retraces = 0;
  for (auto _ : state) {
    const platform::RunResult r = platform::RunHeadless(options);
    if (r.exitCode != 0 || r.retraces != 1192) {
      state.SkipWithError("the intro did not run its 1192 retraces");
      break;
    }
    retraces += r.retraces;
  }
  state.counters["frames"] = benchmark::Counter(static_cast<double>(retraces), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessIntroRun)->Arg(0)->Arg(1)->ArgName("render")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
