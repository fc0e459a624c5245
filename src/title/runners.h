// The four white squares that run clockwise round the title box.
#pragma once
#include <array>

#include "program.h"

namespace vormix {

struct RunnerCell {
  int row;
  int column;
};
using Runners = std::array<RunnerCell, 4>;

inline constexpr Runners RUNNER_STARTS = {{{6, 19}, {11, 29}, {13, 20}, {10, 10}}};

// Each runner's cell back to box colour, one step on, and the new cell in white.
void move_runners(Program& p, Runners& runners);

}  // namespace vormix
