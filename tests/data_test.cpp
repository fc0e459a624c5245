// The constant tables: the wall tiles and the maze they draw, the dot and pill shapes, the spot
// list, the sprite frames, the icons and the points pop-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codes.h"
#include "data/tables.h"

namespace vormix::data {
namespace {

// Column 0 is the highest bit of the 16-bit row, so c = 3 tests 0x1000. Both r and c must be
// within 0 to 15; callers that step outside the cell check that first.
bool pixel(const Mask16& m, int r, int c) { return (m.row(r) & (0x8000 >> c)) != 0; }

int pixel_count(const Mask16& m) {
  int n = 0;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) n += pixel(m, r, c);
  return n;
}

// Calls op once for each of the 256 pixels with the bits of a and b, and sets the result's bit
// where op returns true. The result starts clear, so a false needs no write. Lambdas passed as op
// must capture nothing, or they would not convert to the function pointer.
Mask16 combine(const Mask16& a, const Mask16& b, bool (*op)(bool, bool)) {
  Mask16 m{};
  for (int i = 0; i < 32; ++i)
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t v = static_cast<uint8_t>(0x80 >> bit);
      if (op((a.bytes[i] & v) != 0, (b.bytes[i] & v) != 0)) m.bytes[i] |= v;
    }
  return m;
}
Mask16 both(const Mask16& a, const Mask16& b) {
  return combine(a, b, [](bool x, bool y) { return x && y; });
}
Mask16 either(const Mask16& a, const Mask16& b) {
  return combine(a, b, [](bool x, bool y) { return x || y; });
}
// The order of the arguments matters: this keeps what a has and b lacks. The hero's mouth and the
// monsters' pupils are both found this way, as what a frame leaves out of a fuller shape.
Mask16 without(const Mask16& a, const Mask16& b) {
  return combine(a, b, [](bool x, bool y) { return x && !y; });
}
bool is_empty(const Mask16& m) { return pixel_count(m) == 0; }
// An empty a is a subset of anything, so tests that need a real shape also check its pixel count.
bool is_subset(const Mask16& a, const Mask16& b) { return is_empty(without(a, b)); }

// The clear pixels of a mask that no path of clear pixels joins to its border: the holes.
Mask16 enclosed_holes(const Mask16& m) {
  std::array<std::array<bool, 16>, 16> outside{};
  std::vector<std::pair<int, int>> todo;
  // The flood starts from all four sides. Corners are pushed twice, which does no harm because a
  // pixel already marked is dropped when it is taken out.
  for (int i = 0; i < 16; ++i) {
    todo.push_back({0, i});
    todo.push_back({15, i});
    todo.push_back({i, 0});
    todo.push_back({i, 15});
  }
  while (!todo.empty()) {
    // The pair is copied, not referenced, so it stays valid after pop_back and while insert grows
    // the vector.
    const auto [r, c] = todo.back();
    todo.pop_back();
    // The range tests come first because the later ones index the arrays. Neighbours are pushed
    // unchecked, so positions such as -1 or 16 do arrive here.
    if (r < 0 || c < 0 || r > 15 || c > 15 || outside[r][c] || pixel(m, r, c)) continue;
    outside[r][c] = true;
    // Only the four direct neighbours are followed, so a hole that meets the outside just at a
    // corner still counts as enclosed.
    todo.insert(todo.end(), {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}});
  }
  // Each row takes two bytes, left half first. A hole at row 5, column 10 goes to byte 11 as bit
  // 0x20.
  Mask16 holes{};
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (!pixel(m, r, c) && !outside[r][c]) holes.bytes[2 * r + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return holes;
}

// Mean position, relative to the cell's centre, of the pixels of a mask (row, column).
std::pair<double, double> centroid_offset(const Mask16& m) {
  double rows = 0;
  double cols = 0;
  // This is the divisor of both means, so the mask must not be empty. expect_mouth_towards asserts
  // that before it calls here.
  const int n = pixel_count(m);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (pixel(m, r, c)) {
        // The centre of a 16-pixel cell lies between pixels 7 and 8, hence 7.5. Row 2 counts as
        // -5.5, that is, upwards.
        rows += r - 7.5;
        cols += c - 7.5;
      }
  return {rows / n, cols / n};
}

// The hero's mouth is the part of the shut disc that an open frame leaves out; it must lie
// towards `dir` from the centre, and the pixels near the rim that way clear, the opposite ones set.
void expect_mouth_towards(const Mask16& frame, int dir) {
  const Mask16 mouth = without(hero_shut_frames[0], frame);
  // A failed ASSERT leaves only this helper, not the test that called it, and it also keeps
  // centroid_offset from dividing by zero.
  ASSERT_GT(pixel_count(mouth), 0) << "no mouth, direction " << dir;
  const auto [dr, dc] = centroid_offset(mouth);
  // Directions run up, right, down, left, and rows grow downwards. A mouth with its mean at dr =
  // -3 gives toward[0] = 3 for up and toward[2] = -3 for down.
  const double toward[4] = {-dr, dc, dr, -dc};
  EXPECT_GT(toward[dir], 1.0) << "direction " << dir;
  // Odd directions are sideways, so their stray offset is in the rows; for up and down it is in
  // the columns.
  EXPECT_LT(std::abs(dir % 2 ? dr : dc), 0.5) << "mouth off its axis, direction " << dir;
  const int near_rim[4][2] = {{2, 7}, {7, 13}, {13, 7}, {7, 2}};
  const int* ahead = near_rim[dir];
  // Flipping bit 1 gives the opposite direction: 0 and 2 swap, as do 1 and 3.
  const int* behind = near_rim[dir ^ 2];
  EXPECT_FALSE(pixel(frame, ahead[0], ahead[1])) << "direction " << dir;
  // The axis runs between pixels 7 and 8, so the pixel on its other side is tested too. Direction
  // 0 tests (2,7) and (2,8), direction 1 tests (7,13) and (8,13).
  EXPECT_FALSE(pixel(frame, ahead[0] + (dir % 2), ahead[1] + 1 - (dir % 2))) << "direction " << dir;
  EXPECT_TRUE(pixel(frame, behind[0], behind[1])) << "direction " << dir;
}

// ---------------------------------------------------------------------------------------------
// Wall tiles and the maze picture

TEST(WallTiles, OpenVerticalAndHorizontalPiecesAreExact) {
  const TileLayer none{};
  EXPECT_EQ(wall_fill_tiles[0], none);
  EXPECT_EQ(wall_edge_tiles[0], none);
  // Tile 1 is the vertical piece: 0x3C fills columns 2 to 5 and 0x42 puts the edge on columns 1
  // and 6. Tile 2 is the same idea lying down, with fill on rows 1 to 6 and edge on rows 0 and 7.
  EXPECT_EQ(wall_fill_tiles[1], (TileLayer{0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C}));
  EXPECT_EQ(wall_edge_tiles[1], (TileLayer{0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42}));
  EXPECT_EQ(wall_fill_tiles[2], (TileLayer{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(wall_edge_tiles[2], (TileLayer{0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}));
}

TEST(WallTiles, LayersNeverShareAPixel) {
  for (int t = 0; t < 36; ++t)
    for (int r = 0; r < 8; ++r) EXPECT_EQ(wall_fill_tiles[t][r] & wall_edge_tiles[t][r], 0) << "tile " << t << " row " << r;
}

TEST(WallTiles, EveryPieceInTheMapIsDrawnInBothLayers) {
  std::set<int> used;
  for (const auto& row : tile_map)
    for (uint8_t t : row) used.insert(t);
  // There are 36 tiles, numbered 0 to 35, so two unused ones leave 34, with open tile 0 counted.
  EXPECT_EQ(used.size(), 34u) << "all pieces but 16 and 22, and the open tile";
  for (int t : used) {
    if (t == 0) continue;
    const bool fill = std::any_of(wall_fill_tiles[t].begin(), wall_fill_tiles[t].end(), [](uint8_t b) { return b; });
    const bool edge = std::any_of(wall_edge_tiles[t].begin(), wall_edge_tiles[t].end(), [](uint8_t b) { return b; });
    EXPECT_TRUE(fill && edge) << "tile " << t;
  }
}

// The maze as draw_maze paints it on a black screen: 0, 1 (fill) or 15 (edge) per pixel.
using Picture = std::array<std::array<uint8_t, 320>, 200>;
Picture maze_picture() {
  Picture p{};
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 40; ++j)
      for (int k = 0; k < 8; ++k)
        for (int b = 0; b < 8; ++b) {
          const uint8_t bit = static_cast<uint8_t>(0x80 >> b);
          if (wall_fill_tiles[tile_map[i][j]][k] & bit) p[8 * i + k][8 * j + b] = 1;
          if (wall_edge_tiles[tile_map[i][j]][k] & bit) p[8 * i + k][8 * j + b] = 15;
        }
  return p;
}

// Within the maze (pixel rows 16 and below) the white edge encloses the blue fill everywhere:
// a break in a join would let blue touch black.
TEST(MazePicture, WhiteEdgeClosesAroundTheBlueFillEverywhere) {
  const Picture p = maze_picture();
  int breaks = 0;
  for (int y = 16; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (p[y][x] != 1) continue;
      // Blue may meet black at a corner, so just the four direct neighbours are tested. Those off
      // the screen or above row 16 are skipped, so fill that runs to the maze's border is no
      // break.
      const int nbr[4][2] = {{y - 1, x}, {y + 1, x}, {y, x - 1}, {y, x + 1}};
      for (const auto& n : nbr)
        if (n[0] >= 16 && n[0] < 200 && n[1] >= 0 && n[1] < 320 && p[n[0]][n[1]] == 0) {
          ADD_FAILURE() << "blue pixel at x " << x << ", y " << y << " (tile row " << y / 8 << ", column " << x / 8
                        << ") touches black";
          // ADD_FAILURE lets the test go on, so one broken tile used in many places would flood
          // the log. The test gives up after the eleventh report.
          if (++breaks > 10) return;
        }
    }
}

TEST(MazePicture, EveryWhitePixelBordersTheBlueFill) {
  const Picture p = maze_picture();
  for (int y = 16; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (p[y][x] != 15) continue;
      bool by_blue = false;
      // All eight neighbours count here, unlike in the test above, because the white pixel on an
      // outer corner may touch blue only diagonally.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int yy = y + dy;
          const int xx = x + dx;
          if (yy >= 0 && yy < 200 && xx >= 0 && xx < 320 && p[yy][xx] == 1) by_blue = true;
        }
      EXPECT_TRUE(by_blue) << "stray white pixel at x " << x << ", y " << y;
    }
}

TEST(MazePicture, StatusLineStaysBlank) {
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 40; ++j) EXPECT_EQ(tile_map[i][j], 0) << "row " << i << " column " << j;
}

// ---------------------------------------------------------------------------------------------
// Dots, pills and the spot list

TEST(DotAndPill, MasksAreExact) {
  // 0x0180 is columns 7 and 8, and 0x03C0 is columns 6 to 9, so the dot is 4 x 4 without its
  // corners. The pill reaches from row 4 to 11 and, at its widest, from column 4 to 11.
  const std::array<uint16_t, 16> dot = {0, 0, 0, 0, 0, 0, 0x0180, 0x03C0, 0x03C0, 0x0180, 0, 0, 0, 0, 0, 0};
  const std::array<uint16_t, 16> pill = {0,      0,      0,      0,      0x03C0, 0x07E0, 0x0FF0, 0x0FF0,
                                         0x0FF0, 0x0FF0, 0x07E0, 0x03C0, 0,      0,      0,      0};
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(dot_mask.row(r), dot[r]) << "dot row " << r;
    EXPECT_EQ(pill_mask.row(r), pill[r]) << "pill row " << r;
  }
}

// A spot is a byte offset into a page with 40 bytes to a line, so one tile row spans 320. Spot
// 5764 gives tile row 18, column 4. A painted shape is 16 x 16 pixels and so covers 2 x 2 tiles; a
// block that would run off the map is refused before the map is indexed.
bool open_block(uint16_t spot) {
  const int row = spot / 320;
  const int col = spot % 40;
  if (row + 1 > 24 || col + 1 > 39) return false;
  return tile_map[row][col] == 0 && tile_map[row][col + 1] == 0 && tile_map[row + 1][col] == 0 &&
         tile_map[row + 1][col + 1] == 0;
}

TEST(SpotList, DotsAre235CellsWithOneListedThreeTimes) {
  std::map<uint16_t, int> times;
  for (int k = 0; k <= 236; ++k) ++times[spot_list[k]];
  // 234 cells listed once and one listed three times make the 237 entries. The size is checked
  // before times[5764] is read, because operator[] would add a missing key.
  EXPECT_EQ(times.size(), 235u);
  EXPECT_EQ(times[5764], 3);
  for (const auto& [spot, n] : times) {
    if (spot != 5764) {
      EXPECT_EQ(n, 1) << "dot " << spot;
    }
    // A remainder below 40 means the spot lies on the first pixel line of its tile row. open_block
    // rounds down to the tile row and would not notice a spot lying lower.
    EXPECT_LT(spot % 320, 40) << "dot " << spot << " not row-aligned";
    EXPECT_TRUE(open_block(spot)) << "dot " << spot << " on a wall";
  }
}

TEST(SpotList, PillsFruitAndIconSpotsFollowTheDots) {
  const std::vector<uint16_t> tail(spot_list.begin() + 237, spot_list.end());
  const std::vector<uint16_t> expected = {967, 995, 7047, 7075, 3854, 0, 2, 4, 6, 8, 10, 12, 14, 35, 37};
  EXPECT_EQ(tail, expected);
  // These five are the four pills and the fruit, which must stand clear of the walls. The ten
  // entries after them are below 40, on the top pixel line.
  for (int k = 237; k <= 241; ++k) EXPECT_TRUE(open_block(spot_list[k])) << "spot " << spot_list[k];
}

// Painted shapes of different spots never overlap, so eating one never touches another.
TEST(SpotList, NoTwoDotsOrPillsOverlap) {
  std::vector<std::pair<uint16_t, const Mask16*>> shapes;
  // The set drops the repeats of spot 5764, which would otherwise be reported as overlapping
  // itself.
  for (uint16_t dot : std::set<uint16_t>(spot_list.begin(), spot_list.begin() + 237)) shapes.push_back({dot, &dot_mask});
  for (uint16_t pill : PILL_SPOTS) shapes.push_back({pill, &pill_mask});
  std::set<std::pair<int, int>> painted;
  for (const auto& [spot, mask] : shapes)
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c)
        if (pixel(*mask, r, c)) {
          // Here the spot is split into pixels, not tiles: dividing by 40 gives the line. Spot 967
          // starts at x 56, y 24.
          const std::pair<int, int> xy = {spot % 40 * 8 + c, spot / 40 + r};
          EXPECT_TRUE(painted.insert(xy).second) << "spot " << spot << " overlaps another";
        }
}

// ---------------------------------------------------------------------------------------------
// The hero

TEST(HeroFrames, OpenFrameFacesItsDirection) {
  for (int d = 0; d < 4; ++d) {
    // The checks sit in a shared helper, so without this note a failure would not say which frame
    // it was about.
    SCOPED_TRACE("open frame " + std::to_string(d));
    expect_mouth_towards(hero_open_frames[d], d);
    EXPECT_TRUE(is_subset(hero_open_frames[d], hero_shut_frames[0])) << "open frame outside the disc";
  }
}

TEST(HeroFrames, ShutFrameIsARoundDiscWithinTheCell) {
  const Mask16& disc = hero_shut_frames[0];
  EXPECT_TRUE(is_empty(enclosed_holes(disc)));
  for (int i = 0; i < 16; ++i) {
    EXPECT_FALSE(pixel(disc, 0, i) || pixel(disc, 15, i) || pixel(disc, i, 0) || pixel(disc, i, 15))
        << "the disc touches the cell's border at " << i;
    for (int j = 0; j < 16; ++j) {
      // Symmetry about the diagonal and about both middle axes gives all the symmetries of a
      // square, which is how roundness is tested here.
      EXPECT_EQ(pixel(disc, i, j), pixel(disc, j, i)) << "not symmetric at " << i << "," << j;
      EXPECT_EQ(pixel(disc, i, j), pixel(disc, i, 15 - j)) << "not symmetric at " << i << "," << j;
      EXPECT_EQ(pixel(disc, i, j), pixel(disc, 15 - i, j)) << "not symmetric at " << i << "," << j;
    }
  }
}

TEST(HeroFrames, DeathStagesOpenTheMouthEverWiderThenBurst) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("death stage " + std::to_string(k));
    EXPECT_TRUE(is_subset(hero_shut_frames[k], hero_shut_frames[k - 1]));
    // A stage equal to the one before would pass as a subset, so the pixel count must also fall.
    EXPECT_LT(pixel_count(hero_shut_frames[k]), pixel_count(hero_shut_frames[k - 1]));
    EXPECT_GT(pixel_count(hero_shut_frames[k]), 0);
    expect_mouth_towards(hero_shut_frames[k], DIR_UP);
  }
  const Mask16& sparks = hero_shut_frames[4];
  EXPECT_GT(pixel_count(sparks), 0);
  EXPECT_FALSE(pixel(sparks, 7, 7) || pixel(sparks, 7, 8) || pixel(sparks, 8, 7) || pixel(sparks, 8, 8))
      << "the burst leaves its centre empty";
  // The burst is not a further stage of opening: it has to paint pixels that stage 3 leaves clear.
  EXPECT_FALSE(is_subset(sparks, hero_shut_frames[3]));
}

// ---------------------------------------------------------------------------------------------
// The monsters

Mask16 all_eye_whites() {
  Mask16 m{};
  // Each frame leaves out the pupils of its own direction, so joining the four gives the whole
  // whites, as long as no pixel is left out of them all.
  for (const Frame& f : monster_eyes_frames) m = either(m, f);
  return m;
}

TEST(MonsterFrames, EyeWhitesStayOnRows4To9InTheirColumns) {
  for (int d = 0; d < 4; ++d)
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c)
        if (pixel(monster_eyes_frames[d], r, c)) {
          EXPECT_TRUE(r >= 4 && r <= 9 && ((c >= 2 && c <= 6) || (c >= 9 && c <= 13)))
              << "frame " << d << " pixel " << r << "," << c;
        }
}

// A pupil is the part of the eye white a frame leaves out. Sideways pupils lie where the black
// pupil pattern is painted; every frame's pupils sit towards its direction in both eyes.
TEST(MonsterFrames, PupilsLookTowardsTheDirection) {
  const Mask16 whites = all_eye_whites();
  for (int d = 0; d < 4; ++d) {
    const Mask16 pupils = without(whites, monster_eyes_frames[d]);
    for (int eye = 0; eye < 2; ++eye) {
      Mask16 one{};
      int left = eye == 0 ? 2 : 9;
      for (int r = 4; r <= 9; ++r)
        for (int c = left; c < left + 5; ++c)
          if (pixel(pupils, r, c)) one.bytes[2 * r + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      // Besides reporting a missing pupil, this guards the divisions below.
      ASSERT_GT(pixel_count(one), 0) << "frame " << d << " eye " << eye << " has no pupil";
      double rows = 0;
      double cols = 0;
      for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
          if (pixel(one, r, c)) {
            // The middle of rows 4 to 9 is 6.5, and the middle of an eye's five columns is left +
            // 2. A pupil filling columns left + 3 and left + 4 would have a mean of 1.5 to the
            // right.
            rows += r - 6.5;
            cols += c - (left + 2);
          }
      rows /= pixel_count(one);
      cols /= pixel_count(one);
      const double toward[4] = {-rows, cols, rows, -cols};
      EXPECT_GT(toward[d], 0.9) << "frame " << d << " eye " << eye;
    }
    if (d == DIR_LEFT || d == DIR_RIGHT) {
      for (int r = 0; r < 16; ++r) {
        const uint16_t painted_black = (r == 6 || r == 7) ? PUPIL_PATTERN : 0;
        // This goes one way only: pupil pixels must lie within the painted pattern, but the
        // pattern may be wider than the pupil.
        EXPECT_EQ(pupils.row(r) & ~painted_black, 0) << "frame " << d << " row " << r;
      }
    }
  }
}

TEST(MonsterFrames, NormalBodiesHaveHolesExactlyWhereTheEyesGo) {
  const Mask16 whites = all_eye_whites();
  for (int k = 0; k < 2; ++k) {
    // Equality covers both sides: a body that covered part of an eye would fail, and so would a
    // gap letting the flood in from outside, since the eye would then be no hole.
    EXPECT_EQ(enclosed_holes(monster_body_frames[k]).bytes, whites.bytes) << "body frame " << k;
  }
}

TEST(MonsterFrames, FrightenedFaceExactlyFillsTheFrightenedBodies) {
  const Frame& face = frightened_face_frames[0];
  // With the frames shown to be alike, the checks below need only the first.
  for (const Frame& f : frightened_face_frames) EXPECT_EQ(f.bytes, face.bytes);
  for (int r = 0; r < 16; ++r) {
    const bool eyes_or_mouth = r == 5 || r == 6 || r == 9 || r == 10;
    EXPECT_EQ(face.row(r) != 0, eyes_or_mouth) << "face row " << r;
  }
  EXPECT_EQ(face.row(5), face.row(6)) << "square eyes";
  EXPECT_EQ(std::popcount(face.row(5)), 4) << "two eyes of 2 x 2";
  for (int k = 2; k < 4; ++k) {
    EXPECT_TRUE(is_empty(both(face, monster_body_frames[k]))) << "body frame " << k;
    EXPECT_EQ(enclosed_holes(monster_body_frames[k]).bytes, face.bytes) << "body frame " << k;
  }
}

TEST(MonsterFrames, SkirtPhasesDifferOnlyBelowTheFace) {
  // Body frames 0 and 1 are the two phases of the normal body, 2 and 3 those of the frightened
  // one.
  for (int k : {0, 2}) {
    const Frame& a = monster_body_frames[k];
    const Frame& b = monster_body_frames[k + 1];
    bool skirt_differs = false;
    for (int r = 0; r < 16; ++r) {
      if (r < 12) {
        EXPECT_EQ(a.row(r), b.row(r)) << "frames " << k << "/" << k + 1 << " row " << r;
      } else {
        // A single differing row among 12 to 15 is enough; the others may be equal.
        skirt_differs |= a.row(r) != b.row(r);
      }
    }
    EXPECT_TRUE(skirt_differs) << "frames " << k << "/" << k + 1;
  }
  // With its holes filled, a frightened body has the outline of the normal one in the same phase.
  for (int k = 0; k < 2; ++k) {
    const Frame& normal = monster_body_frames[k];
    const Frame& frightened = monster_body_frames[k + 2];
    EXPECT_EQ(either(normal, enclosed_holes(normal)).bytes, either(frightened, enclosed_holes(frightened)).bytes)
        << "phase " << k;
  }
}

// ---------------------------------------------------------------------------------------------
// Icons

TEST(IconSprites, LayersAreDisjointAndOnlyTheKeyAndLifeHaveOne) {
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE("icon " + std::to_string(k + 1));
    const Icon& icon = icon_sprites[k];
    EXPECT_GT(pixel_count(icon.layer1), 0);
    EXPECT_TRUE(is_empty(both(icon.layer1, icon.layer2)));
    // Comparing the two truth values checks both ways: icons 8 and 9 have no second layer, and
    // each of the others has one.
    EXPECT_EQ(is_empty(icon.layer2), k >= 7);
    // The last icon, the spare life, is left out of the colour check.
    if (k < 8) {
      EXPECT_EQ(fruit_colours[k][1] == 0, k == 7) << "a second colour for an empty layer";
    }
  }
}

TEST(IconSprites, SpareLifeIsTheHeroFacingRight) {
  EXPECT_EQ(icon_sprites[8].layer1.bytes, hero_open_frames[DIR_RIGHT].bytes);
}

TEST(IconSprites, FruitsAreDistinctPictures) {
  // The layers are joined before comparing, so two fruits that differ just in colour, or in how
  // the shape is split between layers, would fail.
  for (int a = 0; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b)
      EXPECT_NE(either(icon_sprites[a].layer1, icon_sprites[a].layer2).bytes,
                either(icon_sprites[b].layer1, icon_sprites[b].layer2).bytes)
          << "icons " << a + 1 << " and " << b + 1;
}

// ---------------------------------------------------------------------------------------------
// Points pop-ups

// The glyphs of a pop-up: runs of non-blank pixel columns, each 3 wide and 5 lines high.
std::vector<std::array<uint16_t, 5>> glyphs_of(const Mask16& m, int& left, int& right) {
  std::vector<std::array<uint16_t, 5>> glyphs;
  // Both stay -1 for a blank mask. Otherwise left keeps the first drawn column, while right is
  // overwritten after each glyph and ends at the last.
  left = -1;
  right = -1;
  int c = 0;
  while (c < 16) {
    bool blank = true;
    for (int r = 0; r < 16; ++r) blank &= !pixel(m, r, c);
    if (blank) {
      ++c;
      continue;
    }
    if (left < 0) left = c;
    std::array<uint16_t, 5> g{};
    int w = 0;
    for (; c < 16; ++c, ++w) {
      bool column_blank = true;
      for (int r = 0; r < 5; ++r)
        if (pixel(m, 5 + r, c)) {
          // The leftmost column becomes bit 2, so a line drawn as set, clear, set is stored as 5.
          // This makes glyphs comparable wherever they stand in the cell.
          g[r] |= static_cast<uint16_t>(1 << (2 - w));
          column_blank = false;
        }
      // c is left on the blank column, which the outer loop then skips as the gap between digits.
      if (column_blank) break;
    }
    EXPECT_EQ(w, 3) << "a digit " << w << " pixels wide";
    right = c - 1;
    glyphs.push_back(g);
  }
  return glyphs;
}

TEST(PointsMasks, DrawOnlyOnLines5To9) {
  for (int k = 0; k < 12; ++k)
    for (int r = 0; r < 16; ++r)
      if (r < 5 || r > 9) {
        EXPECT_EQ(points_masks[k].row(r), 0) << "pop-up " << k << " row " << r;
      }
}

// Reading the masks back: each shows the digits of its points (points_values in tens), the same
// digit always with the same glyph and different digits with different ones, roughly centred.
TEST(PointsMasks, SpellTheirPointsInOneFontCentred) {
  std::map<char, std::array<uint16_t, 5>> font;
  for (int k = 0; k < 12; ++k) {
    const std::string digits = std::to_string(points_values[k] * 10);
    int left = 0;
    int right = 0;
    const auto glyphs = glyphs_of(points_masks[k], left, right);
    // The loop below indexes both by the same i, so their sizes must agree before it runs.
    ASSERT_EQ(glyphs.size(), digits.size()) << "pop-up " << k << " (" << digits << ")";
    // Digits are 3 wide with one blank column between them, so three digits take 11 columns and
    // four take 15.
    EXPECT_EQ(right - left + 1, 4 * static_cast<int>(digits.size()) - 1) << "pop-up " << k;
    // Both widths leave an odd number of columns over, so the margins cannot be equal. Eleven
    // columns starting at 2 end at 12, with margins of 2 and 3.
    EXPECT_LE(std::abs(left - (15 - right)), 1) << "pop-up " << k << " not centred";
    for (size_t i = 0; i < digits.size(); ++i) {
      // insert leaves an entry already there alone and returns it, so the first drawing of a digit
      // is the pattern for later ones.
      const auto [it, fresh] = font.insert({digits[i], glyphs[i]});
      EXPECT_EQ(it->second, glyphs[i]) << "digit " << digits[i] << " drawn two ways, pop-up " << k;
    }
  }
  std::set<std::array<uint16_t, 5>> shapes;
  for (const auto& [digit, glyph] : font) EXPECT_TRUE(shapes.insert(glyph).second) << "digit " << digit;
}

}  // namespace
}  // namespace vormix::data
