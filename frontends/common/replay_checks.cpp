#include "common/replay_checks.h"

#include <algorithm>

#include "common/replay_in_memory.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

// A playback with nobody watching: the sound goes nowhere.
struct SilentHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

}  // namespace

void CheckingHost::before_advance(platform::Machine& m, uint64_t target) {
  const uint64_t retrace = platform::machine_retraces(m);
  if (retrace >= next) {
    seen.push_back({retrace - retrace % CHECK_PERIOD, state_hash(program)});
    next = seen.back().retrace + CHECK_PERIOD;
  }
  inner.before_advance(m, target);
}

void checks_from(CheckingHost& h, uint64_t retrace) {
  h.next = std::max(CHECK_PERIOD, (retrace + CHECK_PERIOD - 1) / CHECK_PERIOD * CHECK_PERIOD);
}

std::string first_check_missed(const std::vector<ReplayCheck>& recorded, const std::vector<ReplayCheck>& seen) {
  auto run = seen.begin();
  for (const ReplayCheck& c : recorded) {
    while (run != seen.end() && run->retrace < c.retrace) ++run;
    const std::string at = "the first check that differs is at retrace " + std::to_string(c.retrace) + ": ";
    if (run == seen.end() || run->retrace != c.retrace)
      return at + "the run never got there, the recording was in state " + hash_text(c.hash);
    if (run->hash != c.hash)
      return at + "the run was in state " + hash_text(run->hash) + ", the recording in state " + hash_text(c.hash);
  }
  return "";
}

std::string left_behind_check_missed(const Replay& r) {
  for (size_t k = 0; k < r.rewinds.size(); ++k) {
    const ReplayRewind& b = r.rewinds[k];
    // The run as it stood in period `at`: what was recorded before this return, as one straight
    // run through the returns before it.
    Replay before = r;
    before.events.resize(std::min(b.events, r.events.size()));
    before.checks.resize(std::min(b.checks, r.checks.size()));
    before.rewinds.resize(k);
    Replay stood = replay_history(before);
    stood.final_retrace = b.at;
    Session s;
    SilentHost silent;
    CheckingHost checking(silent, *s.program);
    play_in_memory(stood, s, checking);
    const std::string missed = first_check_missed(stood.checks, checking.seen);
    if (!missed.empty())
      return "in the stretch the return in display period " + std::to_string(b.at) + " left behind, " + missed;
  }
  return "";
}

}  // namespace vormix::frontend
