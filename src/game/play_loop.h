// One game from its first frame to its end.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

void play_loop(Program& p, int16_t player_count);
void power_pill_start(Program& p);
void power_pill_end(Program& p);
// A frame's power-pill countdown: one less while it runs; the fright ends when it reaches 0 or less.
void pill_countdown(Program& p);
void lose_life(Program& p);
// A game cut short by the end of the run: what the end of the loop stores.
void end_game_records(Program& p);

}  // namespace vormix
