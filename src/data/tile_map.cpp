// The maze, one character a tile. "." "o" "*" "+" are open tiles: "o" anchors a dot, "*" a power
// pill, "+" the bonus-fruit spot. "1".."9" are wall pieces 1..9 and "A".."Z" pieces 10..35.
// The vertical tunnel is the gap at columns 19-20; the pen is rows 10-15, columns 16-23.
// The tile map and the spot list are both read off this one picture.
#include "data/tables.h"

namespace vormix::data {
namespace {

// clang-format off
constexpr char maze_grid[25][41] = {
  //0000000000111111111122222222223333333333
  //0123456789012345678901234567890123456789
    "........................................",  //  0
    "........................................",  //  1
    "322222J222224.....1..1.......32222222224",  //  2
    "Noooo.H*ooo.Y.....P..Q.......Zooooo*oo.O",  //  3
    "1o..o.8o..o.5222226..522222226o..o...o.1",  //  4
    "1o.7oooo.7ooooooooooooooooooooo.7o.9Ao.1",  //  5
    "1o.1o....Po...................o.8o.BCo.1",  //  6
    "1o.1o.E226o.E22222D..E2222XUUAoooooooo.1",  //  7
    "1o.1ooooooooo.............WVVCo..o...o.1",  //  8
    "1o.1o..o...o..............Noooo.7o.9Ao.1",  //  9
    "1o.8o.7o.EDo.7..32222224..8o..o.8o.BCo.1",  // 10
    "1oooo.1ooooo.1..N......8..oo.7oooooooo.1",  // 11
    "1o....Po.....P+.1............Po........P",  // 12
    "1o.E226o.E222L..1.........E22Lo.E222222L",  // 13
    "1ooooooooooo.O..Q......7..oo.Ooooooooo.O",  // 14
    "1o.....o...o.8..52222226...o.8o..o...o.1",  // 15
    "1o.E224o.9Aoo.............7oooo.7o.9Ao.1",  // 16
    "1oooo.Oo.FR...............I...o.8o.BCo.1",  // 17
    "1o..o.8o.TS2222222D..E2222K22Doooooooo.1",  // 18
    "1o.7oooo.Nooooooooooooooooooooo..o...o.1",  // 19
    "1o.1o..o.1o...................o.7o.9Ao.1",  // 20
    "1o.8o.7o.8o.3222224..322222224o.8o.BCo.1",  // 21
    "1oooo.1*ooo.N.....O..N.......Oooooo*oo.1",  // 22
    "Q.....I.....P.....1..1.......Q.........P",  // 23
    "522222K222226.....1..1.......52222222226",  // 24
};
// clang-format on

constexpr uint8_t tile_index(char c) {
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

constexpr std::array<std::array<uint8_t, 40>, 25> read_tile_map() {
  std::array<std::array<uint8_t, 40>, 25> map{};
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 40; ++c) map[r][c] = tile_index(maze_grid[r][c]);
  return map;
}

constexpr uint16_t anchor(int row, int col) { return static_cast<uint16_t>(row * 320 + col); }

// The dot cell at row 18, column 4 stands three times in the list; painting and repainting it
// thrice changes nothing, and the count of things to eat stays 239.
constexpr uint16_t TRIPLE_DOT = anchor(18, 4);

constexpr std::array<uint16_t, 252> read_spot_list() {
  std::array<uint16_t, 252> spots{};
  int n = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 40; ++c)
      if (maze_grid[r][c] == 'o') {
        spots[n++] = anchor(r, c);
        if (anchor(r, c) == TRIPLE_DOT) {
          spots[n++] = TRIPLE_DOT;
          spots[n++] = TRIPLE_DOT;
        }
      }
  for (uint16_t pill : PILL_SPOTS) spots[n++] = pill;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 40; ++c)
      if (maze_grid[r][c] == '+') spots[n++] = anchor(r, c);
  for (uint16_t icon = 0; icon < 16; icon += 2) spots[n++] = icon;
  spots[n++] = 35;
  spots[n++] = 37;
  return spots;
}

}  // namespace

const std::array<std::array<uint8_t, 40>, 25> tile_map = read_tile_map();
const std::array<uint16_t, 252> spot_list = read_spot_list();

static_assert(read_spot_list()[236] != 0 && read_spot_list()[241] == 3854 && read_spot_list()[251] == 37);
static_assert(maze_grid[3][7] == '*' && maze_grid[3][35] == '*' && maze_grid[22][7] == '*' && maze_grid[22][35] == '*');

}  // namespace vormix::data
