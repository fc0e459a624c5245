/*
 * Drives the rewind of a practice run. Moments gather in the timeline as play goes on, the first
 * step back marks where the hold began, further steps seek earlier moments, and the release drops
 * what was left behind and records the return.
 */
#include "common/practice_rewind.h"

#include <algorithm>

namespace vormix::frontend {

void practice_note(PracticeRewind& p, Run& run) {
  run.parking.every_period = true;
  if (!p.holding) timeline_note(p.timeline, run);
}

bool practice_step_back(PracticeRewind& p, Run& run, uint64_t periods) {
  const uint64_t now = run.parking.retrace;
  if (!p.holding) {
    p.holding = true;
    p.from = now;
  }
  if (p.timeline.moments.empty()) return false;
  const uint64_t reach = p.from > REWIND_REACH ? p.from - REWIND_REACH : 0;
  const uint64_t floor = std::max(reach, p.timeline.moments.front()->retrace);
  // With a hold begun at 1000 and a first moment at 0 the floor is 400; from 410, 30 periods back
  // stops at 400. Comparing by a sum keeps the unsigned subtraction from wrapping.
  const uint64_t to = now > floor + periods ? now - periods : floor;
  if (to >= now) return false;
  return seek(run, p.timeline, to);
}

void practice_release(PracticeRewind& p, Run& run) {
  if (!p.holding) return;
  p.holding = false;
  const uint64_t to = run.parking.retrace;
  if (to >= p.from) return;
  timeline_forget_after(p.timeline, to);
  ReplayRun& replay = run.replay;
  if (!recording(run.options)) return;
  replay.recorder.replay.rewinds.push_back({p.from, to, run.parking.delivered_count, replay.recorder.replay.events.size(),
                                            replay.checking_host ? replay.checking_host->seen.size() : 0});
  if (replay.checking_host) checks_from(*replay.checking_host, to);
}

}  // namespace vormix::frontend
