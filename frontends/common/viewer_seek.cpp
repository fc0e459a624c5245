#include "common/viewer_seek.h"

#include "state_hash.h"

namespace vormix::frontend {
namespace {

void take_new_checks(ViewerTimeline& v, const Run& run) {
  if (!run.replay.checking_host) return;
  for (const ReplayCheck& c : run.replay.checking_host->seen)
    if (v.checks.empty() || c.retrace > v.checks.back().retrace) v.checks.push_back(c);
}

ReplayEvent replay_event(const platform::InputEvent& e) {
  ReplayEvent r;
  r.kind = e.kind;
  r.stamp = e.stamp;
  r.key = e.key;
  r.x = e.x;
  r.y = e.y;
  return r;
}

// The hosts the seek kept out learn where the game is now.
void settle_hosts(const ViewerTimeline& v, Run& run) {
  const ParkingHost& parking = run.parking;
  if (run.replay.recording_host) {
    std::vector<ReplayEvent>& events = run.replay.recorder.replay.events;
    events.clear();
    for (size_t n = 0; n < parking.delivered_count && n < parking.log.size(); ++n)
      events.push_back(replay_event(parking.log[n]));
  }
  if (CheckingHost* checking = run.replay.checking_host.get()) {
    checking->seen.clear();
    for (const ReplayCheck& c : v.checks)
      if (c.retrace <= parking.retrace) checking->seen.push_back(c);
    checking->next = checking->seen.empty() ? CHECK_PERIOD : checking->seen.back().retrace + CHECK_PERIOD;
  }
}

}  // namespace

void viewer_note(ViewerTimeline& v, Run& run) {
  take_new_checks(v, run);
  timeline_note(v.timeline, run);
}

bool viewer_seek(ViewerTimeline& v, Run& run, uint64_t retrace) {
  take_new_checks(v, run);
  bool ok = true;
  bool there = false;
  // A check's hash is the state at the first step at or after the start of its period: the
  // first park there.
  for (uint64_t c = (v.checks.empty() ? 0 : v.checks.back().retrace) + CHECK_PERIOD; ok && c <= retrace;
       c += CHECK_PERIOD) {
    ok = seek(run, v.timeline, c);
    if (!ok) break;
    v.checks.push_back({c, state_hash(*run.session.program)});
    timeline_note(v.timeline, run);
    there = c == retrace;
  }
  if (ok && !there) ok = seek(run, v.timeline, retrace);
  // The moments after here belong to a stretch the log has left: the way on is run again.
  timeline_forget_after(v.timeline, run.parking.retrace);
  settle_hosts(v, run);
  return ok;
}

}  // namespace vormix::frontend
