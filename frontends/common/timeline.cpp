/*
 * Keeps snapshots of a run and reaches a display period by restoring one and replaying the logged
 * input up to it. The moments stay in ascending order of retrace, which both the spacing check and
 * the search rely on. seek leaves the timeline as it is: until timeline_forget_after drops the
 * later moments, timeline_note keeps nothing new before the run has passed the last of them.
 */
#include "common/timeline.h"

#include <algorithm>

namespace vormix::frontend {
namespace {

bool same_event(const platform::InputEvent& a, const platform::InputEvent& b) {
  return a.stamp == b.stamp && a.kind == b.kind && a.key.scan == b.key.scan && a.key.ch == b.key.ch && a.x == b.x &&
         a.y == b.y;
}

void queue_again(platform::Machine& m, const platform::InputEvent& e) {
  using Kind = platform::InputEvent::Kind;
  switch (e.kind) {
    case Kind::key: platform::machine_queue_key(m, e.stamp, e.key); break;
    case Kind::stick: platform::machine_queue_stick(m, e.stamp, e.x, e.y); break;
    case Kind::brk: platform::machine_queue_break(m, e.stamp); break;
    case Kind::end: platform::machine_queue_end(m, e.stamp); break;
  }
}

// Removes one pending event equal to `e`; false when there is none.
bool take_pending(platform::Machine& m, const platform::InputEvent& e) {
  const auto at = std::find_if(m.pending.begin(), m.pending.end(),
                               [&](const platform::InputEvent& q) { return same_event(q, e); });
  if (at == m.pending.end()) return false;
  m.pending.erase(at);
  return true;
}

}  // namespace

void timeline_note(Timeline& t, const Run& run) {
  const uint64_t now = run.parking.retrace;
  if (!t.moments.empty() && now < t.moments.back()->retrace + t.spacing) return;
  if (t.moments.size() >= t.capacity) {
    std::vector<std::unique_ptr<Moment>> kept;
    // Index 0 survives each thinning, so the oldest moment stays. With 64 moments at 0, 120 ...
    // 7560, those at 0, 240 ... 7440 remain and the spacing becomes 240.
    for (size_t n = 0; n < t.moments.size(); n += 2) kept.push_back(std::move(t.moments[n]));
    t.moments = std::move(kept);
    t.spacing *= 2;
    // Asked again because the spacing has grown: one at 7680 is still due after 7440, one at 7600
    // would not be.
    if (now < t.moments.back()->retrace + t.spacing) return;
  }
  auto moment = std::make_unique<Moment>();
  keep_moment(run, *moment);
  t.moments.push_back(std::move(moment));
}

void timeline_forget_after(Timeline& t, uint64_t retrace) {
  std::erase_if(t.moments, [&](const std::unique_ptr<Moment>& m) { return m->retrace > retrace; });
}

// The timeline still owns the result, which lasts until thinning or forgetting drops that moment.
const Moment* timeline_before(const Timeline& t, uint64_t retrace) {
  const Moment* best = nullptr;
  for (const auto& m : t.moments)
    if (m->retrace <= retrace) best = m.get();
  return best;
}

size_t timeline_bytes(const Timeline& t) {
  size_t bytes = sizeof t + t.moments.capacity() * sizeof(std::unique_ptr<Moment>);
  for (const auto& m : t.moments) bytes += moment_bytes(*m);
  return bytes;
}

bool seek(Run& run, const Timeline& t, uint64_t retrace) {
  const Moment* from = timeline_before(t, retrace);
  if (from == nullptr) return false;
  ParkingHost& parking = run.parking;
  platform::Machine& m = run.session.program->machine;
  return_to_moment(run, *from);

  // The input delivered after the moment: what was pending then is pending again; the rest, which
  // the frontend queued later, is queued again.
  const size_t known = parking.log.size();
  // Marks what this call queues, so that the clean-up at the end leaves alone the events the
  // moment itself had pending.
  std::vector<bool> queued_again(known, false);
  {
    // Matching uses up pending events, so that of two equal log entries and one pending event only
    // the second entry is queued again. The copy then puts the list back.
    const auto pending = m.pending;
    for (size_t n = from->delivered; n < known; ++n) {
      const platform::InputEvent& e = parking.log[n];
      if (take_pending(m, e)) continue;
      queued_again[n] = true;
    }
    m.pending = pending;
    // A pass of its own: events queued during the matching would be taken for ones pending at the
    // moment.
    for (size_t n = from->delivered; n < known; ++n)
      if (queued_again[n]) queue_again(m, parking.log[n]);
  }

  const bool keep_out = parking.keep_out, every_period = parking.every_period, soon = parking.soon;
  const uint64_t at_retrace = parking.at_retrace;
  parking.keep_out = true;
  parking.every_period = false;
  parking.soon = false;
  parking.at_retrace = retrace;
  bool ran = true;
  while (ran && parking.retrace < retrace) ran = run_until_parked(run);
  // Put back also when the program ended on the way.
  parking.keep_out = keep_out;
  parking.every_period = every_period;
  parking.at_retrace = at_retrace;
  parking.soon = soon;

  // What the left future had queued and that was not delivered by now goes, with its log.
  for (size_t n = parking.delivered_count; n < known; ++n)
    if (queued_again[n]) take_pending(m, parking.log[n]);
  // Cut only now, since the loop above still reads the entries being dropped; the minimum keeps
  // resize from adding blank events.
  parking.log.resize(std::min(parking.log.size(), parking.delivered_count));
  return ran;
}

}  // namespace vormix::frontend
