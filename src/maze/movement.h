// The maze movement step: the wall test and the move by speed, with the tunnel wrap.
#pragma once
#include <cstdint>

namespace vormix {

// Which way an actor at (pos, shift) heading `heading` moves when it wants `wanted` (0..3).
int16_t try_direction(int16_t pos, int16_t shift, int16_t heading, int16_t wanted);

struct Placement {
  int16_t pos;
  int16_t shift;
};
// Where an actor gets to moving `speed` pixels in `move_dir` (DIR_NONE: nowhere).
Placement advance_actor(Placement from, int16_t move_dir, int16_t speed);

}  // namespace vormix
