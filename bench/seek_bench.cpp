// Seeking in a replay, as the replay viewer does it: from the start of the level-13 golden game to
// its last display period, with the timeline the viewer keeps while it plays (a kept moment near
// the end, then forward) and with none kept yet beyond the start (the whole game run through,
// kept out). "ring_bytes" is the timeline's memory once the whole game has been played.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "common/run.h"
#include "common/timeline.h"

namespace vormix::bench {
namespace {

using frontend::Run;

// Plays the level-13 game with a timeline, and calls `measure` once, parked at its last period.
void with_the_played_game(const std::function<void(Run&, frontend::Timeline&, uint64_t last)>& measure) {
  Run r;
  r.options.play = level_13_replay();
  QuietHost host;
  frontend::RunHooks hooks = frontend::desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](Run&, int&) -> platform::Host* { return &host; };
  hooks.final_text = [](const frontend::Session&) {};
  hooks.tell = [](const std::string&) {};
  frontend::Timeline timeline;
  bool measured = false;
  hooks.parked = [&](Run& run) {
    run.parking.every_period = true;
    frontend::timeline_note(timeline, run);
    const uint64_t last = run.replay.playback.replay.final_retrace - 1;
    if (measured || run.parking.retrace < last) return;
    measured = true;
    measure(run, timeline, run.parking.retrace);
  };
  frontend::run(r, hooks);
}

void BM_SeekToTheFarEnd(benchmark::State& state) {
  with_the_played_game([&](Run& run, frontend::Timeline& timeline, uint64_t last) {
    for (auto _ : state) {
      state.PauseTiming();
      frontend::seek(run, timeline, 1);
      state.ResumeTiming();
      frontend::seek(run, timeline, last);
    }
    state.counters["ring_bytes"] = static_cast<double>(frontend::timeline_bytes(timeline));
    state.counters["moments"] = static_cast<double>(timeline.moments.size());
    state.counters["periods"] = static_cast<double>(last);
  });
  state.SetLabel("target: the viewer answers a seek within a display period (16.7 ms)");
}
BENCHMARK(BM_SeekToTheFarEnd)->Unit(benchmark::kMillisecond);

void BM_SeekToTheFarEndUnplayed(benchmark::State& state) {
  with_the_played_game([&](Run& run, frontend::Timeline& timeline, uint64_t last) {
    timeline.moments.resize(1);
    for (auto _ : state) {
      state.PauseTiming();
      frontend::seek(run, timeline, 1);
      state.ResumeTiming();
      frontend::seek(run, timeline, last);
    }
    state.counters["periods"] = static_cast<double>(last);
  });
}
BENCHMARK(BM_SeekToTheFarEndUnplayed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vormix::bench
