// A linear congruential generator: state * 22695477 + 1 mod 2^32, bits 16..30 as the draw.
#include "shell/random.h"

namespace vormix {

void seed_random(Program& p, uint16_t seed) { p.shell.random_state = seed; }

int16_t random_draw(Program& p) {
  p.shell.random_state = p.shell.random_state * 22695477u + 1u;
  return static_cast<int16_t>((p.shell.random_state >> 16) & 0x7FFF);
}

int16_t random_scaled(Program& p, int16_t k) {
  const int32_t r = random_draw(p);
  return static_cast<int16_t>(r * k / 32767);
}

}  // namespace vormix
