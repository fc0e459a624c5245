// The state along the way of a replay: a host in front of the frontend's own that takes the state
// hash at the first step of virtual time at or after the start of every CHECK_PERIOD-th display
// period, to note it in a recording or to compare it with a playback's recorded checks.
#pragma once
#include <string>
#include <vector>

#include "common/replay.h"
#include "platform/host.h"
#include "program.h"

namespace vormix::frontend {

struct CheckingHost final : platform::Host {
  CheckingHost(platform::Host& h, const Program& p) : inner(h), program(p) {}
  void before_advance(platform::Machine& m, uint64_t target) override;
  void delivered(platform::Machine& m, const platform::InputEvent& e) override { inner.delivered(m, e); }
  void page_shown(platform::Machine& m) override { inner.page_shown(m); }
  void halting(platform::Machine& m) override { inner.halting(m); }

  platform::Host& inner;
  const Program& program;
  std::vector<ReplayCheck> seen;
  uint64_t next = CHECK_PERIOD;
};

// The run went back to display period `retrace`: the checks are taken again from there.
void checks_from(CheckingHost& h, uint64_t retrace);

// Empty when the run went through every recorded check in the recorded state, else what the
// first it missed says: the period, the recorded hash and the run's (or that it never got there).
std::string first_check_missed(const std::vector<ReplayCheck>& recorded, const std::vector<ReplayCheck>& seen);

// The checks a practice run recorded in the stretches its rewinds left behind, which the straight
// run it ended with never passes: each stretch played again, in memory, as the run stood when the
// player went back. Empty when every one of them holds, else what the first it missed says.
std::string left_behind_check_missed(const Replay& r);

}  // namespace vormix::frontend
