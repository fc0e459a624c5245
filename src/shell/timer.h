// The timer interrupt: tick countdown for the waits and the tune player.
#pragma once
#include "program.h"

namespace vormix {

void install_timer_handler(Program& p);
void remove_timer_handler(Program& p);
// Replaces the current tune; the note under way runs out first.
void start_tune(Program& p, const TuneEntry* tune);
// True when every entry of the current tune has been fetched.
bool tune_finished(const Program& p);
// The INT 8 handler's work; the machine calls it through the vector.
void timer_tick(Program& p);

}  // namespace vormix
