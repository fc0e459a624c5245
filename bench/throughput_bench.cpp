// Headless throughput: the whole program from start-up through the title, the attract sequence
// and a demonstration game until the title comes back, in display periods per second; and the
// start-up to the first title picture.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "common/dos_open.h"
#include "driver/driver.h"

namespace vormix::bench {
namespace {

// Whole runs from start-up, each from a fresh program and program file; the display periods
// they went through are counted.
void run_headless(benchmark::State& state, bool whole_demo) {
  DosDirectory dir;
  auto p = std::make_unique<Program>();
  uint64_t periods = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dir.reset();
    *p = Program{};
    state.ResumeTiming();
    platform::machine_reset(p->machine);
    frontend::attach_dos_directory(p->machine.dos, dir.path.string());
    CountingHost host;
    host.program = p.get();
    host.end_when_title_returns = whole_demo;
    host.end_after = whole_demo ? 0 : 1;
    p->machine.host = &host;
    run_program(*p, {}, 1234);
    periods += platform::machine_retraces(p->machine);
  }
  if (whole_demo)
    state.counters["display_periods"] = benchmark::Counter(static_cast<double>(periods), benchmark::Counter::kIsRate);
}

void BM_AttractAndDemo(benchmark::State& state) { run_headless(state, true); }
BENCHMARK(BM_AttractAndDemo)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstTitlePicture(benchmark::State& state) { run_headless(state, false); }
BENCHMARK(BM_StartUpToFirstTitlePicture)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vormix::bench
