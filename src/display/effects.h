// Text, the points pop-up, the death animation and the level-clear flash.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

// `length` characters of `text` at a text cell, into pages 0, 1 and 2.
void draw_text(Program& p, const char* text, int length, int row, int column, int colour);
void show_points(Program& p, int number, int actor);
void death_animation(Program& p);
void level_clear_flash(Program& p);

}  // namespace vormix
