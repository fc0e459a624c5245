// The window's replay viewer going to the far end of the level-13 golden game: from its first
// display period, with nothing played yet, by way of each check's period (keeping a moment and the
// check there, as the viewer does, so that the playback still passes its checks), then back to the
// start ("back_ms"). "ring_bytes" is the viewer's timeline at the far end, at its default size.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "common/run.h"
#include "common/viewer_seek.h"

namespace vormix::bench {
namespace {

using frontend::Run;

// A playback of the level-13 game whose first park calls `trip`; the playback then ends there.
void at_the_start(const std::function<void(Run&, frontend::ViewerTimeline&, uint64_t last)>& trip) {
  Run r;
  r.options.play = level_13_replay();
  r.options.record_in_memory = true;
  QuietHost host;
  frontend::RunHooks hooks = frontend::desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](Run&, int&) -> platform::Host* { return &host; };
  hooks.final_text = [](const frontend::Session&) {};
  hooks.tell = [](const std::string&) {};
  frontend::ViewerTimeline viewer;
  bool done = false;
  hooks.parked = [&](Run& run) {
    run.parking.every_period = !done;
    frontend::viewer_note(viewer, run);
    if (done) return;
    done = true;
    trip(run, viewer, run.replay.playback.replay.final_retrace - 1);
    run.parking.every_period = false;
  };
  frontend::run(r, hooks);
}

void BM_ViewerSeekToTheFarEndUnplayed(benchmark::State& state) {
  for (auto _ : state) {
    at_the_start([&](Run& run, frontend::ViewerTimeline& viewer, uint64_t last) {
      const auto start = std::chrono::steady_clock::now();
      frontend::viewer_seek(viewer, run, last);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      state.SetIterationTime(took.count());
      state.counters["ring_bytes"] = static_cast<double>(frontend::timeline_bytes(viewer.timeline));
      state.counters["moments"] = static_cast<double>(viewer.timeline.moments.size());
      state.counters["periods"] = static_cast<double>(last);
      const auto back = std::chrono::steady_clock::now();
      frontend::viewer_seek(viewer, run, 1);
      state.counters["back_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - back).count();
    });
  }
  state.SetLabel("target: within a few display periods (a key press's worth)");
}
BENCHMARK(BM_ViewerSeekToTheFarEndUnplayed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
}  // namespace vormix::bench
