// Actors on screen: the frame renderer, icons and the score.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

void render_frame(Program& p, int16_t draw_score);
// Icon 1..9 into page 0, page 1 and background_page, layer 1 in colour1, layer 2 in colour2.
void draw_icon(Program& p, int icon, uint16_t offset, uint8_t colour1, uint8_t colour2);
void erase_actors_shown(Program& p);
void print_score(Program& p, uint16_t value, uint8_t page);

}  // namespace vormix
