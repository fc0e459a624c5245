#include "common/replay_checks.h"

#include <algorithm>

#include "state_hash.h"

namespace vormix::frontend {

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

}  // namespace vormix::frontend
