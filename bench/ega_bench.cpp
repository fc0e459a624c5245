// One paint_mask: a 16 x 16 sprite layer painted through Set/Reset and the Bit Mask.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "data/tables.h"

namespace vormix::bench {
namespace {

void BM_PaintMask(benchmark::State& state) {
  auto p = demo_game();
  uint16_t offset = 3619;
  uint8_t colour = 1;
  for (auto _ : state) {
    paint_mask(*p, colour, data::monster_body_frames[0], offset, PAGE_0);
    colour = static_cast<uint8_t>((colour + 1) & 15);
    offset = static_cast<uint16_t>(offset == 3619 ? 3620 : 3619);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintMask);

}  // namespace
}  // namespace vormix::bench
