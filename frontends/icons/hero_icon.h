// The program's icon: the hero, mouth open to the right, in his yellow with a dark outline on a
// transparent ground.
#pragma once
#include <cstdint>
#include <vector>

namespace vormix::frontend {

inline constexpr int ICON_SIZE = 16;
inline constexpr int ICON_SCALE_WINDOW = 2;

// ICON_SIZE * scale pixels square, 0xAARRGGBB, row by row.
std::vector<uint32_t> hero_icon_argb(int scale);

}  // namespace vormix::frontend
