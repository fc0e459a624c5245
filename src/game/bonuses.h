// The bonus fruit, extra lives and the blinking messages.
#pragma once
#include "program.h"

namespace vormix {

void fruit_step(Program& p);
void bonus_events(Program& p);
void message_step(Program& p);

}  // namespace vormix
