// Keyboard, joystick and the timed waits.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

// A direction 0..3, KEY_NONE, KEY_QUIT or KEY_OTHER; takes at most one keystroke.
int16_t read_key(Program& p);
// Wait n ticks; a crowded buffer (8 or more keys) is emptied.
void wait_ticks(Program& p, int8_t n);
// Wait n ticks; a crowded buffer is trimmed to its 7 newest keys.
void wait_ticks_trim(Program& p, int8_t n);
// Timed read of two game-port axes.
void read_joystick(Program& p, uint8_t mask_x, uint8_t mask_y, uint16_t& x, uint16_t& y);
// Start-up: centre counts and joystick_in_use from joystick_option.
void detect_joystick(Program& p);

}  // namespace vormix
