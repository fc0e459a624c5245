// The program's one pseudo-random generator.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

void seed_random(Program& p, uint16_t seed);
// 0..32767.
int16_t random_draw(Program& p);
// R * k / 32767 with a 32-bit product: 0..k, k only for R = 32767.
int16_t random_scaled(Program& p, int16_t k);

}  // namespace vormix
