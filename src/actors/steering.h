// The hero's steering by key or joystick, and the autopilot of the demonstration game.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

int16_t steer_hero(Program& p, int16_t input, int16_t player_count);

}  // namespace vormix
