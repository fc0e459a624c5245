// The title screen and the attract sequence.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

int16_t run_title(Program& p);
// One cell clockwise round the title box.
void step_runner(int& row, int& column);

}  // namespace vormix
