/*
 * Paints a one-bit sprite mask as a square ARGB picture, enlarging each mask pixel to a block and
 * outlining the shape where clear pixels touch it.
 */
#include "icons/hero_icon.h"

#include "codes.h"
#include "data/tables.h"

namespace vormix::frontend {
namespace {

constexpr uint32_t HERO_YELLOW = 0xFFFFFF55;
constexpr uint32_t OUTLINE = 0xFF000000;

// Coordinates outside the mask read as clear, so the neighbour tests need no edge checks. Column 0
// is the top bit: x = 3 tests 0x1000.
bool set(const data::Mask16& m, int x, int y) {
  if (x < 0 || y < 0 || x >= ICON_SIZE || y >= ICON_SIZE) return false;
  return (m.row(y) & (0x8000 >> x)) != 0;
}

}  // namespace

std::vector<uint32_t> hero_icon_argb(int scale) {
  const data::Mask16& hero = data::hero_open_frames[DIR_RIGHT];
  const int side = ICON_SIZE * scale;
  std::vector<uint32_t> out(static_cast<size_t>(side * side), 0);
  for (int y = 0; y < ICON_SIZE; ++y)
    for (int x = 0; x < ICON_SIZE; ++x) {
      uint32_t colour = 0;
      if (set(hero, x, y)) colour = HERO_YELLOW;
      else if (set(hero, x - 1, y) || set(hero, x + 1, y) || set(hero, x, y - 1) || set(hero, x, y + 1))
        colour = OUTLINE;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) out[static_cast<size_t>((y * scale + dy) * side + x * scale + dx)] = colour;
    }
  return out;
}

}  // namespace vormix::frontend
