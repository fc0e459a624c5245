#include "sdl/run_ahead.h"

#include "program.h"

namespace vormix::frontend {
namespace {

// Whether the game may run on to `cycles` without the program ending on the way, which would
// write VORMIX.EXE: no end of the run is due by then, and no key that could end it (one key in a
// game ends at most the game; on the title Q ends the program).
bool safe_until(const Program& p, uint64_t cycles) {
  int keys = 0;
  for (const platform::InputEvent& e : p.machine.pending) {
    if (e.stamp > cycles) break;
    if (e.kind == platform::InputEvent::Kind::end || e.kind == platform::InputEvent::Kind::brk) return false;
    if (e.kind == platform::InputEvent::Kind::key && (p.phase != Phase::game || ++keys > 1)) return false;
  }
  return true;
}

}  // namespace

bool look_ahead(RunAhead& ahead) {
  ahead.wanted = true;
  park_now(*ahead.parking);
  return !ahead.parking->keep_out;
}

void run_ahead(RunAhead& ahead, Run& run) {
  if (!ahead.wanted) return;
  ahead.wanted = false;
  Program& program = *run.session.program;
  const uint64_t horizon = platform::retrace_start(run.parking.retrace + static_cast<uint64_t>(ahead.periods) + 1);
  if (!safe_until(program, horizon)) {
    ahead.picture.reset();
    ++ahead.skipped;
    return;
  }
  keep_moment(run, ahead.here);
  const size_t logged = run.parking.log.size();
  const bool every_period = run.parking.every_period;
  run.parking.keep_out = true;
  run.parking.every_period = true;
  bool parked = true;
  for (int n = 0; n < ahead.periods && parked; ++n) parked = run_until_parked(run);
  run.parking.every_period = every_period;
  run.parking.keep_out = false;
  if (!ahead.picture) ahead.picture = std::make_unique<platform::Ega>();
  *ahead.picture = program.machine.ega;
  return_to_moment(run, ahead.here);
  // What was delivered ahead is delivered again on the way there.
  run.parking.log.resize(logged);
}

}  // namespace vormix::frontend
