// The maze picture, the dots and the power pills.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

void draw_maze(Program& p);
void draw_dots_and_pills(Program& p, int16_t start_tune_flag);
void repaint_spots(Program& p);

}  // namespace vormix
