#include "common/replay_checks.h"

#include <algorithm>

#include "common/replay_playback.h"
#include "driver/driver.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

// A playback with nobody watching: the sound goes nowhere.
struct SilentHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

// The checks a straight replay passes, played in memory. (As replay_in_memory.h plays one: the
// page, which links this file, links no other way to.)
std::vector<ReplayCheck> checks_seen(const Replay& r) {
  Options options;
  options.practice = r.practice;
  options.seed = r.seed;
  options.dos_args = r.dos_args;
  options.start = r.start;
  options.memory_drive = replay_program_file(r);
  Session s;
  std::string error;
  int status = 0;
  open_session(s, options, error, status);  // a drive in memory and no outputs: nothing to refuse
  apply_replay(s, r);
  SilentHost silent;
  CheckingHost checking(silent, *s.program);
  s.program->machine.host = &checking;
  run_program(*s.program, options.dos_args, s.seed);
  return checking.seen;
}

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
    const std::string missed = first_check_missed(stood.checks, checks_seen(stood));
    if (!missed.empty())
      return "in the stretch the return in display period " + std::to_string(b.at) + " left behind, " + missed;
  }
  return "";
}

}  // namespace vormix::frontend
