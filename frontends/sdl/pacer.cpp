#include "sdl/pacer.h"

#include "platform/clock.h"

namespace vormix::frontend {
namespace {

constexpr uint64_t NS_PER_S = 1'000'000'000;

// a * b / c without overflowing 64 bits for a up to 2^63 / max(b, c).
uint64_t scale(uint64_t a, uint64_t b, uint64_t c) { return a / c * b + a % c * b / c; }

}  // namespace

void pacer_rebase(Pacer& p, uint64_t cycles, int64_t now_ns) {
  p.base_ns = now_ns;
  p.base_cycles = cycles;
}

void pacer_set_speed(Pacer& p, int quarters, uint64_t cycles, int64_t now_ns) {
  pacer_rebase(p, cycles, now_ns);
  p.quarters = quarters;
}

int64_t pacer_due(const Pacer& p, uint64_t cycles) {
  if (cycles <= p.base_cycles) return p.base_ns;
  const auto q = static_cast<uint64_t>(p.quarters);
  return p.base_ns + static_cast<int64_t>(scale(cycles - p.base_cycles, 4 * NS_PER_S, q * platform::PIT_HZ));
}

uint64_t pacer_cycles_at(const Pacer& p, int64_t now_ns) {
  if (now_ns <= p.base_ns) return p.base_cycles;
  const auto q = static_cast<uint64_t>(p.quarters);
  return p.base_cycles + scale(static_cast<uint64_t>(now_ns - p.base_ns), q * platform::PIT_HZ, 4 * NS_PER_S);
}

bool pacer_forgive_stall(Pacer& p, uint64_t cycles, int64_t now_ns) {
  if (now_ns - pacer_due(p, cycles) <= STALL_LIMIT_NS) return false;
  pacer_rebase(p, cycles, now_ns);
  ++p.stalls;
  return true;
}

}  // namespace vormix::frontend
