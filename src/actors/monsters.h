// The monster loop of a frame.
#pragma once
#include "program.h"

namespace vormix {

void move_monsters(Program& p);

}  // namespace vormix
