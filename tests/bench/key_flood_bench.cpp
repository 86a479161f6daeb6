// Keys per second under a flood of keys, for 10^4 to 10^6 keys: a cost per key that stays the
// same whatever the number of keys before it shows as the same rate at every size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "appform/main.h"
#include "platform/frontends/headless/runner.h"
#include "platform/machine.h"

namespace {

// A key script of about N Downs at the menu, then Enter on "quit": every key is pressed when
// the program waits with the buffer empty, all within the one frame in which the menu reads
// keys. The whole run is timed: the script read, the start-up and exit sequences, the keys.
void BM_KeyScriptFlood(benchmark::State& state) {
  // From the first item, N Downs with N a multiple of 3 plus 2 end on the third, "quit".
  const auto keys = static_cast<std::size_t>(state.range(0)) / 3 * 3 + 2;
  platform::RunOptions options;
  options.entry = AppformMain;
  options.programFile = APPFORM_PATH;  // appform reads its typeface from there
  std::string script;
  script.reserve(keys * 6 + 7);
  for (std::size_t i = 0; i < keys; ++i) script += "<Down>";
  script += "<Enter>";
  options.keys = std::move(script);
  for (auto _ : state) {
    const platform::RunResult r = platform::RunHeadless(options);
    if (r.exitCode != 0 || r.retraces != 320) {
      state.SkipWithError("the run did not take the quit path after the keys");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (keys + 1)));
}
BENCHMARK(BM_KeyScriptFlood)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

// A paste into the terminal: N keys reach the machine between two retraces and the program
// reads none of them. The keyboard buffer keeps the first 15 (the rest are lost, as on the
// PC); every key's break code follows at the fourth retrace.
void BM_KeyPaste(benchmark::State& state) {
  const auto keys = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    platform::Machine m;
    for (std::size_t i = 0; i < keys; ++i) {
      const auto make = static_cast<std::uint8_t>(0x10 + i % 40);
      m.PressKey({'k', make, make});
    }
    for (int r = 0; r < 4; ++r) m.AdvanceToNextRetrace();
    if (m.keyboard.Count() != 15 || !m.keyboard.pendingBreaks.Empty()) {
      state.SkipWithError("the keyboard did not keep 15 keys and send every break code");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys));
}
BENCHMARK(BM_KeyPaste)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

}  // namespace
