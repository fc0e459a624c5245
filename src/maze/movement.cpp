// Corridor following: the wall test against the tile map and the move by speed.
#include "maze/movement.h"

#include "codes.h"
#include "data/tables.h"

namespace vormix {
namespace {

// The map has no row 25: below the tunnel's bottom row counts as wall, so an actor that came up
// out of the tunnel cannot turn back down there until it is asked to go up again.
bool open_cell(int col, int row) {
  if (row < 0 || row >= 25 || col < 0 || col >= 40) return false;
  return data::tile_map[row][col] == 0;
}

bool blocked(int16_t dir, int col, int row) {
  switch (dir) {
    case DIR_UP: return !(open_cell(col, row - 1) && open_cell(col + 1, row - 1));
    case DIR_DOWN: return !(open_cell(col, row + 2) && open_cell(col + 1, row + 2));
    case DIR_RIGHT: return !(open_cell(col + 2, row) && open_cell(col + 2, row + 1));
    case DIR_LEFT: return !(open_cell(col - 1, row) && open_cell(col - 1, row + 1));
    default: return true;
  }
}

}  // namespace

int16_t try_direction(int16_t pos, int16_t shift, int16_t heading, int16_t wanted) {
  const uint16_t p = static_cast<uint16_t>(pos);
  const int row = p / 320;
  const int r = p % 320;
  const bool aligned = shift == 0 && r < 40;
  if (((heading - wanted) & 1) == 0) {
    if (!aligned) return wanted;
    return blocked(wanted, r, row) ? DIR_NONE : wanted;
  }
  if (!aligned) return heading;
  if (!blocked(wanted, r, row)) return wanted;
  return blocked(heading, r, row) ? DIR_NONE : heading;
}

Placement advance_actor(Placement from, int16_t move_dir, int16_t speed) {
  uint16_t pos = static_cast<uint16_t>(from.pos);
  int16_t shift = from.shift;
  switch (move_dir) {
    case DIR_RIGHT:
      for (int i = 0; i < speed; ++i) {
        if (shift == 7) {
          ++pos;
          shift = 0;
        } else {
          ++shift;
        }
      }
      break;
    case DIR_LEFT:
      for (int i = 0; i < speed; ++i) {
        if (shift == 0) {
          --pos;
          shift = 7;
        } else {
          --shift;
        }
      }
      break;
    case DIR_UP:
      pos = static_cast<uint16_t>(pos - 40 * speed);
      if (pos <= TUNNEL_TOP_ENTRY) pos = TUNNEL_BOTTOM_ENTRY;
      break;
    case DIR_DOWN:
      pos = static_cast<uint16_t>(pos + 40 * speed);
      if (pos > TUNNEL_BOTTOM_LIMIT) pos = TUNNEL_TOP_ENTRY;
      break;
    default:
      break;
  }
  return {static_cast<int16_t>(pos), shift};
}

}  // namespace vormix
