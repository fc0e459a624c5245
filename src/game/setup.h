// Game, level and life set-up.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

void new_game(Program& p, int16_t player_count);
void new_level(Program& p, int16_t player_count);
void new_life(Program& p, int16_t player_count);
// Dots and pills to be eaten before the next fruit: 60..120.
int16_t fruit_distance(Program& p);

}  // namespace vormix
