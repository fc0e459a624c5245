// The maze picture, the level's dots and pills, and the spot repaint on a change of player.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "display/drawing.h"
#include "display/maze_picture.h"
#include "display/render.h"
#include "display_test_support.h"
#include "test_support.h"

namespace vormix {
namespace {

using namespace testing;

constexpr int DOT_PIXELS = 12;   // 4 x 4 with the corners cut
constexpr int PILL_PIXELS = 52;  // rows of 4, 6, 8, 8, 8, 8, 6, 4

class MazePictureTest : public ::testing::Test {
 protected:
  void SetUp() override { enter_graphics_mode(*p); }
  std::unique_ptr<Program> p = make_program();

  int count_colour(int page, uint8_t colour) const {
    int n = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) n += pixel(*p, page, x, y) == colour;
    return n;
  }
};

// What the two tile layers put at a pixel of the maze.
uint8_t maze_colour(int x, int y) {
  const uint8_t tile = data::tile_map[y / 8][x / 8];
  const uint8_t bit = static_cast<uint8_t>(0x80 >> x % 8);
  if (data::wall_fill_tiles[tile][y % 8] & bit) return 1;
  if (data::wall_edge_tiles[tile][y % 8] & bit) return 15;
  return 0;
}

TEST_F(MazePictureTest, DrawMazePaintsBothLayersOfEveryTileInAllFourPages) {
  draw_maze(*p);
  for (int page = 0; page < 4; ++page)
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(*p, page, x, y), maze_colour(x, y)) << page << ": " << x << "," << y;
  EXPECT_EQ(p->machine.ega.set_reset, 15);
  EXPECT_TRUE(standing_registers(*p));
}

TEST_F(MazePictureTest, StatusLineStaysBlackAndTilesOneAndTwoHaveTheirWallStyle) {
  draw_maze(*p);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(*p, 0, x, y), 0) << x << "," << y;

  // Tile 1 at row 4, column 0: a vertical wall, white at pixel columns 1 and 6, blue between.
  ASSERT_EQ(data::tile_map[4][0], 1);
  const uint8_t vertical[8] = {0, 15, 1, 1, 1, 1, 15, 0};
  for (int k = 0; k < 8; ++k)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(*p, 2, x, 32 + k), vertical[x]) << x << "," << k;

  // Tile 2 at row 2, column 1: a horizontal wall, white on its first and last line, blue between.
  ASSERT_EQ(data::tile_map[2][1], 2);
  for (int k = 0; k < 8; ++k)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(*p, 3, 8 + x, 16 + k), k == 0 || k == 7 ? 15 : 1) << x << "," << k;
}

TEST_F(MazePictureTest, DrawMazeKeepsWhatLiesInTheOpenTiles) {
  set_pixel(*p, 2, 300, 5, 14);    // a spare-life icon in the status line
  set_pixel(*p, 1, 3 * 8 + 7, 31, 12);  // something in an open maze tile
  draw_maze(*p);
  EXPECT_EQ(pixel(*p, 2, 300, 5), 14);
  EXPECT_EQ(pixel(*p, 1, 31, 31), 12);
}

TEST_F(MazePictureTest, DotsAndPillsGoIntoBothDisplayPagesAndTheBackgroundPage) {
  draw_maze(*p);
  p->game.background_page = PAGE_3;
  p->game.pill_flags = 0;
  const auto page2 = page_words(*p, 2);

  draw_dots_and_pills(*p, 0);

  EXPECT_EQ(p->game.pill_flags, 0x0F);
  EXPECT_EQ(p->shell.tune_base, data::TUNE_NONE);
  EXPECT_TRUE(changed_offsets(*p, 2, page2).empty());
  // 235 separate dots (the triple entry paints one) and 4 pills, none touching a wall or another.
  for (int page : {0, 1, 3}) EXPECT_EQ(count_colour(page, 14), 235 * DOT_PIXELS + 4 * PILL_PIXELS) << page;
  for (int i = 0; i < 237; ++i) {
    const uint16_t spot = data::spot_list[i];
    EXPECT_EQ(pixel(*p, 0, spot % 40 * 8 + 7, spot / 40 + 7), 14) << spot;
  }
  for (uint16_t spot : data::PILL_SPOTS) {
    EXPECT_EQ(pixel(*p, 1, spot % 40 * 8 + 4, spot / 40 + 7), 14) << spot;
    EXPECT_EQ(pixel(*p, 1, spot % 40 * 8 + 3, spot / 40 + 7), 0) << spot;
  }
  EXPECT_EQ(count_colour(0, 1), count_colour(2, 1));  // the walls are untouched
  EXPECT_TRUE(standing_registers(*p));
}

TEST_F(MazePictureTest, TripleDotEntryPaintsOneDot) {
  EXPECT_EQ(std::count(data::spot_list.begin(), data::spot_list.begin() + 237, 5764), 3);
  draw_dots_and_pills(*p, 0);
  const int x = 5764 % 40 * 8, y = 5764 / 40;
  int yellow = 0;
  for (int dy = 4; dy < 12; ++dy)  // the middle of the block, clear of the neighbouring dots
    for (int dx = 4; dx < 12; ++dx) yellow += pixel(*p, 0, x + dx, y + dy) == 14;
  EXPECT_EQ(yellow, DOT_PIXELS);
}

TEST_F(MazePictureTest, DrawDotsAndPillsStartsTheLevelTuneOnlyWhenAsked) {
  draw_dots_and_pills(*p, 1);
  EXPECT_EQ(p->shell.tune_base, data::TUNE_LEVEL_START);
}

// Sizes of the 8-connected yellow patches of a page, by size.
std::map<int, int> yellow_patches(const Program& p, int page) {
  std::vector<uint8_t> seen(320 * 200);
  std::map<int, int> sizes;
  for (int start = 0; start < 320 * 200; ++start) {
    if (seen[start] || pixel(p, page, start % 320, start / 320) != 14) continue;
    std::vector<int> todo{start};
    seen[start] = 1;
    int size = 0;
    while (!todo.empty()) {
      const int at = todo.back();
      todo.pop_back();
      ++size;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = at % 320 + dx, y = at / 320 + dy;
          if (x < 0 || x >= 320 || y < 0 || y >= 200 || seen[y * 320 + x] || pixel(p, page, x, y) != 14) continue;
          seen[y * 320 + x] = 1;
          todo.push_back(y * 320 + x);
        }
    }
    ++sizes[size];
  }
  return sizes;
}

// The picture a game opens with: icons, maze, dots and pills, the actors at their start places.
TEST_F(MazePictureTest, OpeningPictureHas235DotsAnd4Pills) {
  draw_icon(*p, 9, 35, 14, 14);
  draw_icon(*p, 9, 37, 14, 14);
  draw_icon(*p, 1, 0, 2, 4);
  draw_maze(*p);
  draw_dots_and_pills(*p, 0);
  ActorTable& a = p->actors;
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    a.pos[i] = data::start_pos[i];
    a.move_dir[i] = i == HERO ? DIR_RIGHT : DIR_UP;
    a.speed[i] = 1;
    a.face_frames[i] = i == HERO ? data::hero_open_frames.data() : data::monster_eyes_frames.data();
    a.face_colour[i] = i == HERO ? 14 : 15;
    a.body_frame[i] = i == HERO ? nullptr : &data::monster_body_frames[0];
    a.body_colour[i] = data::actor_colours[i];
  }
  render_frame(*p, 1);

  ASSERT_EQ(p->machine.ega.shown_page, 0);
  auto patches = yellow_patches(*p, 0);
  EXPECT_EQ(patches[DOT_PIXELS], 235);
  EXPECT_EQ(patches[PILL_PIXELS], 4);
  patches.erase(DOT_PIXELS);
  patches.erase(PILL_PIXELS);
  int others = 0;
  for (const auto& [size, count] : patches) others += count;
  EXPECT_EQ(others, 3);  // the hero and the two spare lives
}

TEST_F(MazePictureTest, RepaintSpotsCopiesExactlyTheListedSpots) {
  for (int page = 0; page < 4; ++page) fill_page(*p, page, 40u + page);
  p->game.background_page = PAGE_3;
  const auto before = std::array{page_words(*p, 0), page_words(*p, 1), page_words(*p, 2), page_words(*p, 3)};

  repaint_spots(*p);

  std::set<int> expected;
  for (uint16_t spot : data::spot_list)
    for (int offset : block_offsets(spot, 2)) expected.insert(offset);
  for (int page : {0, 1}) {
    const auto changed = changed_offsets(*p, page, before[page]);
    EXPECT_EQ(std::set<int>(changed.begin(), changed.end()), expected) << page;
    for (int offset : expected) ASSERT_EQ(p->machine.ega.vram[8192 * page + offset], before[3][offset]) << offset;
    // a third spare-life icon, at byte column 33, is neither copied nor erased
    for (int offset : block_offsets(33, 2)) EXPECT_EQ(expected.count(offset), 0u) << offset;
  }
  EXPECT_TRUE(changed_offsets(*p, 2, before[2]).empty());
  EXPECT_TRUE(changed_offsets(*p, 3, before[3]).empty());
  EXPECT_TRUE(standing_registers(*p));
}

}  // namespace
}  // namespace vormix
