// One render_frame of a demonstration game: actors moved, drawn into the hidden page, score
// printed, page shown, the retrace waited for, the shown actors erased, pills blinked.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "display/render.h"

namespace vormix::bench {
namespace {

void BM_RenderFrame(benchmark::State& state) {
  auto p = demo_game();
  for (auto _ : state) render_frame(*p, 1);
  state.SetLabel("target: at most 0.55 us");
}
BENCHMARK(BM_RenderFrame);

}  // namespace
}  // namespace vormix::bench
