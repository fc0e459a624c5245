// What the attract sequence writes inside the title box.
#pragma once
#include "program.h"

namespace vormix {

// "WITH" and monster m's name, centred on row 10.
void show_monster_caption(Program& p, int monster);
void draw_help_panel(Program& p);
void draw_thanks_panel(Program& p);
void draw_credits_panel(Program& p);
void draw_starring_panel(Program& p);

}  // namespace vormix
