// The dot eater.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

// 0 nothing, -1 a dot, 1 a power pill.
int16_t eat_at_hero(Program& p);

}  // namespace vormix
