// Real-time pacing of the virtual clock: cycle c is due at base_ns + (c - base_cycles) / PIT_HZ s,
// stretched by the speed (at 50 % a second of virtual time takes two).
// The base moves only when the program has fallen behind by more than a few display periods,
// so time is never caught up in a burst after a stall and never drifts otherwise.
#pragma once
#include <cstdint>

namespace vormix::frontend {

// Four display periods.
inline constexpr int64_t STALL_LIMIT_NS = 66'666'667;

struct Pacer {
  int64_t base_ns = 0;  // wall time (steady clock) at which base_cycles is due
  uint64_t base_cycles = 0;
  uint64_t stalls = 0;  // how often the base was moved forward
  int percent = 100;    // the speed against real time: one of play_speed.h's
};

// From now on `cycles` is due at `now_ns`.
void pacer_rebase(Pacer& p, uint64_t cycles, int64_t now_ns);
// From now on `cycles` is due at `now_ns` and the clock runs at `percent` of real time.
void pacer_set_speed(Pacer& p, uint64_t cycles, int64_t now_ns, int percent);
// Wall time at which `cycles` is due.
int64_t pacer_due(const Pacer& p, uint64_t cycles);
// The virtual time the wall clock has reached at `now_ns` (never before the base).
uint64_t pacer_cycles_at(const Pacer& p, int64_t now_ns);
// The machine stands at `cycles` at `now_ns`: when that is more than STALL_LIMIT_NS late, the
// delay is given up (the base moves to now) and the result is true.
bool pacer_forgive_stall(Pacer& p, uint64_t cycles, int64_t now_ns);

}  // namespace vormix::frontend
