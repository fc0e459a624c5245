// Whole frames of play: the demonstration game's play loop, autopilot, monsters, eating and
// render, timed over its first thousand frames (the start pause included).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "game/play_loop.h"

namespace vormix::bench {
namespace {

constexpr uint64_t FRAMES = 1000;

void BM_PlayFrame(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    // A fresh game each time: the timer vector points into its own program, so none is copied.
    state.PauseTiming();
    const auto p = demo_game();
    CountingHost host;
    host.end_after = FRAMES;
    p->machine.host = &host;
    state.ResumeTiming();
    try {
      play_loop(*p, 0);
    } catch (const platform::MachineHalt&) {
    }
    frames += host.pictures;
  }
  state.SetLabel("target: frame at most 0.55 us");
  state.counters["frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vormix::bench
