// The speeds the window's clock runs at against real time, and the slower and faster keys' steps
// through them.
#pragma once
#include <array>
#include <string>

namespace vormix::frontend {

// In percent, slowest first: a quarter of real time to eight times it.
inline constexpr std::array<int, 6> PLAY_SPEEDS = {25, 50, 100, 200, 400, 800};
inline constexpr int NORMAL_SPEED = 100;

// The next speed from `percent` one step slower (`step` -1) or faster (+1), never past `fastest`
// nor below the slowest: the speed itself at either end.
int next_play_speed(int percent, int step, int fastest);
// As a note over the picture shows it: "SPEED 1/4X", "SPEED 1X", "SPEED 8X".
std::string play_speed_note(int percent);

}  // namespace vormix::frontend
