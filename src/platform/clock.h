// Virtual time of the machine, counted in cycles of the PIT input clock.
#pragma once
#include <cstdint>

namespace vormix::platform {

inline constexpr uint64_t PIT_HZ = 1193182;
// Timer channel 0 runs at its BIOS rate: one interrupt every 65,536 input cycles (18.2065 Hz).
inline constexpr uint64_t TICK_CYCLES = 65536;
inline constexpr uint64_t RETRACES_PER_SECOND = 60;

// Retrace k (k = 1, 2, ...) begins at this cycle; display period k ends there.
constexpr uint64_t retrace_start(uint64_t k) { return k * PIT_HZ / RETRACES_PER_SECOND; }

// Number of retraces that have begun at or before `cycles`: the largest k with
// retrace_start(k) <= cycles, i.e. k * PIT_HZ < (cycles + 1) * 60.
constexpr uint64_t retraces_at(uint64_t cycles) { return ((cycles + 1) * RETRACES_PER_SECOND - 1) / PIT_HZ; }

// The stamp of input a host takes in at virtual time `now`: the start of the next display period,
// strictly after `now`. The work of the instant `now` may have run already, so input is never
// delivered then; and a recording holds whole display-period numbers.
constexpr uint64_t input_stamp(uint64_t now) { return retrace_start(retraces_at(now) + 1); }

}  // namespace vormix::platform
