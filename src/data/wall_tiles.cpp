// The 36 wall pieces, one 8 x 8 picture each: 'b' is the blue fill (layer 1, colour 1), 'W' the
// white edge (layer 2, colour 15), '.' black. A vertical wall is 6 pixels wide and centred, a
// horizontal one fills the tile's height. At an inner corner the white line of the horizontal
// wall runs on to the column beside the vertical wall's white line, and the vertical piece next
// to it carries a corner mark there, so the two lines meet in one small step.
#include "data/tables.h"

namespace vormix::data {
namespace {

constexpr int TILE_COUNT = 36;

// clang-format off
constexpr const char* wall_art[TILE_COUNT] = {
    // 0 `.`: open
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "........"
    "........",
    // 1 `1`: vertical wall
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW.",
    // 2 `2`: horizontal wall
    "WWWWWWWW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "WWWWWWWW",
    // 3 `3`: corner joining right and down
    "...WWWWW"
    "..Wbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".WbbbbbW",
    // 4 `4`: corner joining left and down
    "WWWWW..."
    "bbbbbW.."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "WbbbbbW.",
    // 5 `5`: corner joining up and right
    ".WbbbbbW"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    "..Wbbbbb"
    "...WWWWW",
    // 6 `6`: corner joining up and left
    "WbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbW.."
    "WWWWW...",
    // 7 `7`: top end of a vertical wall
    "..WWWW.."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW.",
    // 8 `8`: bottom end of a vertical wall
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    "..WWWW..",
    // 9 `9`: block, top-left corner
    "...WWWWW"
    "..Wbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb",
    // 10 `A`: block, top-right corner
    "WWWWW..."
    "bbbbbW.."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW.",
    // 11 `B`: block, bottom-left corner
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    "..Wbbbbb"
    "...WWWWW",
    // 12 `C`: block, bottom-right corner
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbW.."
    "WWWWW...",
    // 13 `D`: right end of a horizontal wall
    "WWWWW..."
    "bbbbbW.."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbW.."
    "WWWWW...",
    // 14 `E`: left end of a horizontal wall
    "...WWWWW"
    "..Wbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    "..Wbbbbb"
    "...WWWWW",
    // 15 `F`: block, left edge
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb",
    // 16 `G`: block, right edge
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW.",
    // 17 `H`: vertical wall hanging from a horizontal wall
    "WWbbbbWW"
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW.",
    // 18 `I`: vertical wall standing on a horizontal wall
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    "WWbbbbWW",
    // 19 `J`: horizontal wall, vertical wall joining from below
    "WWWWWWWW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "WbbbbbbW",
    // 20 `K`: horizontal wall, vertical wall joining from above
    "WbbbbbbW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "WWWWWWWW",
    // 21 `L`: vertical wall, horizontal wall joining from the left
    "WbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "WbbbbbW.",
    // 22 `M`: vertical wall, horizontal wall joining from the right
    ".WbbbbbW"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".WbbbbbW",
    // 23 `N`: vertical wall, mark top right
    ".WbbbbWW"
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW.",
    // 24 `O`: vertical wall, mark top left
    "WWbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW.",
    // 25 `P`: vertical wall, mark bottom left
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    "WWbbbbW.",
    // 26 `Q`: vertical wall, mark bottom right
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbWW",
    // 27 `R`: block, right edge, mark bottom right
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbW."
    "bbbbbbWW",
    // 28 `S`: block, bottom edge joining a horizontal wall
    "bbbbbbbW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "WWWWWWWW",
    // 29 `T`: block, left edge going on down as a vertical wall
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".WbbbbbW",
    // 30 `U`: block, top edge
    "WWWWWWWW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb",
    // 31 `V`: block, bottom edge
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "WWWWWWWW",
    // 32 `W`: block, bottom-left corner going on down as a vertical wall
    "WWbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".Wbbbbbb"
    ".WbbbbbW",
    // 33 `X`: block, top edge joining a wall on its left
    "WWWWWWWW"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "bbbbbbbb"
    "Wbbbbbbb",
    // 34 `Y`: vertical wall, marks top left and bottom right
    "WWbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbWW",
    // 35 `Z`: vertical wall, marks top right and bottom left
    ".WbbbbWW"
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    ".WbbbbW."
    "WWbbbbW.",
};
// clang-format on

constexpr std::array<TileLayer, TILE_COUNT> layer(char on) {
  std::array<TileLayer, TILE_COUNT> tiles{};
  for (int t = 0; t < TILE_COUNT; ++t) tiles[t] = tile_from_art(wall_art[t], on);
  return tiles;
}

}  // namespace

const std::array<TileLayer, 36> wall_fill_tiles = layer('b');
const std::array<TileLayer, 36> wall_edge_tiles = layer('W');

}  // namespace vormix::data
