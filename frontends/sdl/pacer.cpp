#include "sdl/pacer.h"

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

constexpr uint64_t NS_PER_S = 1'000'000'000;

// a * b / c without overflowing 64 bits for a up to 2^63 / max(b, c).
uint64_t scale(uint64_t a, uint64_t b, uint64_t c) { return a / c * b + a % c * b / c; }

// Wall nanoseconds a second of virtual time takes at the pacer's speed (a whole number for every
// speed of play_speed.h).
uint64_t ns_per_virtual_second(const Pacer& p) { return NS_PER_S * 100 / static_cast<uint64_t>(p.percent); }

}  // namespace

void pacer_rebase(Pacer& p, uint64_t cycles, int64_t now_ns) {
  p.base_ns = now_ns;
  p.base_cycles = cycles;
}

void pacer_set_speed(Pacer& p, uint64_t cycles, int64_t now_ns, int percent) {
  pacer_rebase(p, cycles, now_ns);
  p.percent = percent;
}

int64_t pacer_due(const Pacer& p, uint64_t cycles) {
  if (cycles <= p.base_cycles) return p.base_ns;
  return p.base_ns + static_cast<int64_t>(scale(cycles - p.base_cycles, ns_per_virtual_second(p), platform::PIT_HZ));
}

uint64_t pacer_cycles_at(const Pacer& p, int64_t now_ns) {
  if (now_ns <= p.base_ns) return p.base_cycles;
  return p.base_cycles + scale(static_cast<uint64_t>(now_ns - p.base_ns), platform::PIT_HZ, ns_per_virtual_second(p));
}

bool pacer_forgive_stall(Pacer& p, uint64_t cycles, int64_t now_ns) {
  if (now_ns - pacer_due(p, cycles) <= STALL_LIMIT_NS) return false;
  pacer_rebase(p, cycles, now_ns);
  ++p.stalls;
  return true;
}

}  // namespace vormix::frontend
