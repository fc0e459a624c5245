// Snapshots of the whole program, for rewind and run-ahead: the time to take one and to put it
// back, of a demonstration game 600 frames in, and its size ("bytes": the Program and what its
// queues and strings hold).
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "game/play_loop.h"
#include "snapshot.h"

namespace vormix::bench {
namespace {

std::unique_ptr<Program> game_under_way() {
  auto p = demo_game();
  CountingHost host;
  host.end_after = 600;
  p->machine.host = &host;
  try {
    play_loop(*p, 0);
  } catch (const platform::MachineHalt&) {
  }
  p->machine.host = nullptr;
  return p;
}

int64_t snapshot_bytes(const Program& p) {
  const platform::Machine& m = p.machine;
  return static_cast<int64_t>(sizeof(Program) + m.pending.size() * sizeof(platform::InputEvent) +
                              m.speaker.changes.size() * sizeof(platform::SpeakerChange) + m.dos.root.size() +
                              m.dos.current_directory.size() + m.dos.memory_file.bytes.size() +
                              p.best_score_words.size());
}

void BM_TakeSnapshot(benchmark::State& state) {
  const auto p = game_under_way();
  Snapshot s;
  for (auto _ : state) {
    take_snapshot(s, *p);
    benchmark::DoNotOptimize(s.program->machine.cycles);
  }
  state.counters["bytes"] = static_cast<double>(snapshot_bytes(*p));
  state.SetBytesProcessed(state.iterations() * snapshot_bytes(*p));
}
BENCHMARK(BM_TakeSnapshot)->Unit(benchmark::kMicrosecond);

void BM_RestoreSnapshot(benchmark::State& state) {
  const auto p = game_under_way();
  Snapshot s;
  take_snapshot(s, *p);
  for (auto _ : state) {
    restore_snapshot(*p, s);
    benchmark::DoNotOptimize(p->machine.cycles);
  }
  state.counters["bytes"] = static_cast<double>(snapshot_bytes(*p));
  state.SetBytesProcessed(state.iterations() * snapshot_bytes(*p));
}
BENCHMARK(BM_RestoreSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vormix::bench
