/*
 * Moves through the table of speeds by index and words a speed as a multiple or fraction of
 * normal.
 */
#include "sdl/play_speed.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace vormix::frontend {

int next_play_speed(int percent, int step, int fastest) {
  const auto at = std::find(PLAY_SPEEDS.begin(), PLAY_SPEEDS.end(), percent);
  // A speed outside the table has no neighbours, so either step leads to normal speed.
  if (at == PLAY_SPEEDS.end()) return NORMAL_SPEED;
  const std::ptrdiff_t index = at - PLAY_SPEEDS.begin() + step;
  if (index < 0 || index >= std::ssize(PLAY_SPEEDS)) return percent;
  const int next = PLAY_SPEEDS[static_cast<size_t>(index)];
  return next > fastest ? percent : next;
}

std::string play_speed_note(int percent) {
  // Whole division: 25 gives 100 / 25, "1/4X".
  if (percent < NORMAL_SPEED) return "SPEED 1/" + std::to_string(NORMAL_SPEED / percent) + "X";
  return "SPEED " + std::to_string(percent / NORMAL_SPEED) + "X";
}

}  // namespace vormix::frontend
