// The monster loop: the mode machine, contact and eating, one death per frame, the pace and the
// skipped frames, the door rule, the direction choice that never reverses, frames and speeds.
#include "actors/monsters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/actor_table.h"
#include "child_process.h"
#include "codes.h"
#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "data/tables.h"
#include "display/drawing.h"
#include "driver/driver.h"
#include "game/play_loop.h"
#include "game_test_support.h"
#include "maze/movement.h"
#include "shell/random.h"
#include "shell/timer.h"
#include "test_support.h"

namespace vormix {
namespace {

// A position is a byte offset on a screen 40 bytes wide: one byte covers 8 pixels across, and a
// cell is 8 pixel rows high, so one cell row is 8 * 40 = 320. cell(14, 5) is 5 * 320 + 14 = 1614.
// Adding 40 to a result moves it down one pixel row.
constexpr int16_t cell(int col, int row) { return static_cast<int16_t>(row * 320 + col); }

// Places used (2 x 2 blocks): (14,5) a corridor open left and right; (30,5) a junction open up,
// down and left; (24,12) the cell in front of the pen door, open up, down and left; (19,3) the
// tunnel above the maze; (36,16) and (1,16) corridors far from everything else.
class Monsters : public ::testing::Test {
 protected:
  // Gives each test the same quiet start. The tests share one life as the default because a catch
  // that leaves no life keeps the actor table as it stands, while one with lives left resets it.
  // The pill timer of 300 lies above the flash threshold of 142, so the loop leaves frightened
  // colours alone unless a test lowers it. The reset comes before the parking, which overwrites
  // its result.
  void SetUp() override {
    enter_graphics_mode(*p);
    install_timer_handler(*p);
    reset_actors(*p, 1);
    p->loop.player_count = 1;
    p->game.level = 1;
    p->game.lives = 1;
    p->game.frame_counter = 2;  // a frame no rule skips at level 1
    p->game.pill_timer = 300;
    p->loop.flash_threshold = 142;
    for (int j = 0; j < 4; ++j) park(j);
    hero_at(8 * 2, 8 * 22);
  }

  // Eyes on their way home far from the hero: no contact, no random draws, no change of mode.
  void park(int j) { place(j, MODE_EYES, cell(36, 16), 0, DIR_UP, PEN_HOME_COL, PEN_HOME_ROW); }

  // Puts monster j on the table as if its last move had been along its heading, at speed 1.
  // Colours and frames are left as they stand, so a test that checks those sets them itself. A
  // test that needs another speed or last direction must change it after this call.
  void place(int j, int16_t mode, int16_t pos, int16_t shift, int16_t heading, int16_t target_col = 38,
             int16_t target_row = 5) {
    ActorTable& a = p->actors;
    a.mode[j] = mode;
    a.pos[j] = pos;
    a.shift[j] = shift;
    a.heading[j] = heading;
    a.move_dir[j] = heading;
    a.target_col[j] = target_col;
    a.target_row[j] = target_row;
    a.speed[j] = 1;
  }

  // The play loop's hero values for a hero whose sprite starts at pixel (x, y).
  void hero_at(int x, int y) {
    // Pixels and cells are set together because contact is measured in pixels, while sighting and
    // aiming use the cell. Pixel 115 gives column 14, as the division drops the remainder.
    p->loop.hero_x = w16(x);
    p->loop.hero_y = w16(y);
    p->loop.hero_col = w16(x / 8);
    p->loop.hero_row = w16(y / 8);
  }

  // Frames in first..last in which monster 0 is given a way to move.
  int moving_frames(int first, int last) {
    // move_monsters chooses a direction but leaves the position alone, so the monster meets the
    // same surroundings in each frame of the range. A DIR_NONE then comes from the frame number,
    // provided the way on is open where it stands.
    int moving = 0;
    for (int f = first; f <= last; ++f) {
      p->game.frame_counter = w16(f);
      move_monsters(*p);
      if (p->actors.move_dir[0] != DIR_NONE) ++moving;
    }
    return moving;
  }

  ActorTable& a() { return p->actors; }
  std::unique_ptr<Program> p = testing::make_program();
};

// One row of the state table: the monster and hero before a single call, and the mode and target
// expected after it. Targets are in cells but the hero is in pixels, so a hero at 240, 48 stands
// in cell (30,6).
struct ModeCase {
  const char* what;
  int16_t mode;
  int16_t pos;
  int16_t move_dir;
  int16_t target_col, target_row;
  int hero_x, hero_y;
  int16_t mode_after;
  int16_t target_col_after, target_row_after;
};

// The hero at 16, 176 is in cell (2,22), out of sight of these monsters. At 240, 48 he is in row
// 6, one row off a monster in row 5, and is sighted; at 240, 64 he is in row 8, three rows off,
// and is not.
const ModeCase mode_cases[] = {
    {"chasing at its target starts roaming", MODE_CHASE, cell(14, 5), DIR_LEFT, 14, 5, 16, 176, MODE_ROAM, 14, 5},
    {"chasing and sighting aims at the hero", MODE_CHASE, cell(14, 5), DIR_LEFT, 2, 5, 240, 48, MODE_CHASE, 30, 6},
    {"chasing without sighting keeps its target", MODE_CHASE, cell(14, 5), DIR_LEFT, 2, 5, 240, 64, MODE_CHASE, 2,
     5},
    {"roaming and sighting chases with its old target", MODE_ROAM, cell(14, 5), DIR_LEFT, 3, 9, 240, 48,
     MODE_CHASE, 3, 9},
    {"frightened aims at the hero", MODE_FRIGHT, cell(14, 5), DIR_LEFT, 3, 9, 16, 176, MODE_FRIGHT, 2, 22},
    {"eyes at home go into the pen", MODE_EYES, cell(19, 12), DIR_LEFT, 19, 12, 16, 176, MODE_PEN, 19, 12},
    {"eyes away from home go on", MODE_EYES, cell(24, 12), DIR_LEFT, 19, 12, 16, 176, MODE_EYES, 19, 12},
    {"released in the pen heads for the door", MODE_PEN, cell(19, 12), DIR_UP, 17, 11, 16, 176, MODE_PEN, 24, 12},
    {"released at the door starts roaming", MODE_PEN, cell(24, 12), DIR_UP, 17, 11, 16, 176, MODE_ROAM, 24, 12},
};

TEST_F(Monsters, ModeStepFollowsTheStateTable) {
  for (const ModeCase& c : mode_cases) {
    SCOPED_TRACE(c.what);
    place(0, c.mode, c.pos, 0, c.move_dir, c.target_col, c.target_row);
    // Starting from 2 makes the return to speed 1 visible, since place has already set 1.
    a().speed[0] = 2;
    a().move_dir[0] = c.move_dir;
    hero_at(c.hero_x, c.hero_y);
    move_monsters(*p);
    EXPECT_EQ(a().mode[0], c.mode_after);
    EXPECT_EQ(a().target_col[0], c.target_col_after);
    EXPECT_EQ(a().target_row[0], c.target_row_after);
    // Only the steps from eyes to pen and from pen to roaming are held to a speed of 1 here; the
    // other rows say nothing about speed.
    if (c.mode != c.mode_after && (c.mode == MODE_EYES || c.mode == MODE_PEN)) {
      EXPECT_EQ(a().speed[0], 1);
    }
  }
}

// Two calls are needed because the mode is handled once a frame: the first turns roaming into
// chasing and keeps the old target (3,9), and the second, now chasing, takes the hero's cell
// (30,6).
TEST_F(Monsters, RoamingMonsterAimsAtTheHeroOnlyOnTheFrameAfterSightingHim) {
  place(0, MODE_ROAM, cell(14, 5), 0, DIR_LEFT, 3, 9);
  hero_at(8 * 30, 8 * 6);
  move_monsters(*p);
  EXPECT_EQ(a().mode[0], MODE_CHASE);
  EXPECT_EQ(a().target_col[0], 3);
  // Sighting depends on the last move. Setting it again keeps the monster looking along its row
  // whatever the first call chose; after a move to the right it would look along column 14 and
  // miss a hero in column 30.
  a().move_dir[0] = DIR_LEFT;
  move_monsters(*p);
  EXPECT_EQ(a().target_col[0], 30);
  EXPECT_EQ(a().target_row[0], 6);
}

// Tries both sides of each limit: monster 0 is held at -1 and let go at 0, monster 3 is held at 29
// and let go at 30. The 500 at the start of the life shows that only the difference counts.
TEST_F(Monsters, PenReleasesMonsterJAfterTenJTensScoredSinceTheLifeBegan) {
  for (int j = 0; j < 4; ++j) {
    for (int16_t scored : {w16(10 * j - 1), w16(10 * j)}) {
      SCOPED_TRACE(::testing::Message() << "monster " << j << ", scored " << scored);
      // Parks all four again, so that the monster tested in the round before is no longer in the
      // pen.
      for (int k = 0; k < 4; ++k) park(k);
      place(j, MODE_PEN, cell(19, 12), 0, DIR_UP, 17, 11);
      p->loop.life_start_score = 500;
      p->game.score = w16(500 + scored);
      move_monsters(*p);
      const bool released = scored >= 10 * j;
      // A held monster draws its target from columns 17 to 21, so the exit's column 24 cannot come
      // up by chance, and the comparison separates released from held.
      EXPECT_EQ(a().target_col[j] == PEN_EXIT_COL && a().target_row[j] == PEN_EXIT_ROW, released);
    }
  }
}

struct Target {
  int16_t col, row;
};

TEST_F(Monsters, RoamingTargetDrawsColumnThenRowOverTheWholeScreen) {
  // Each roaming frame takes two draws, column first. The expected list holds only while nothing
  // else draws, which is why the other three monsters are parked as eyes.
  seed_random(*p, 4711);
  place(0, MODE_ROAM, cell(14, 5), 0, DIR_LEFT);
  // Seed 4711's draws in pairs: column R * 40 / 32767, row R * 23 / 32767 + 2.
  const Target first[] = {{31, 2}, {6, 6}, {2, 20}, {24, 6}, {7, 10}, {21, 20}};
  // The low marks start above and the high marks below any value the formulas can give, so the
  // first target replaces them all.
  int16_t lo_col = 99, hi_col = -1, lo_row = 99, hi_row = -1;
  for (int frame = 0; frame < 2000; ++frame) {
    // Keeps the view along row 5, with the hero far off in row 22. A sighting would end the
    // roaming and with it the drawing of targets.
    a().move_dir[0] = DIR_LEFT;
    move_monsters(*p);
    ASSERT_EQ(a().mode[0], MODE_ROAM);
    const int16_t col = a().target_col[0], row = a().target_row[0];
    if (frame < 6) {
      EXPECT_EQ(col, first[frame].col) << "frame " << frame;
      EXPECT_EQ(row, first[frame].row) << "frame " << frame;
    }
    lo_col = std::min(lo_col, col);
    hi_col = std::max(hi_col, col);
    lo_row = std::min(lo_row, row);
    hi_row = std::max(hi_row, row);
  }
  EXPECT_GE(lo_col, 0);
  // Column 40 needs the largest draw, 32767 * 40 / 32767, and row 25 likewise needs 32767 * 23 /
  // 32767 + 2. Smaller draws round down to at most 39 and 24.
  EXPECT_LE(hi_col, 40);
  EXPECT_GE(lo_row, 2);
  EXPECT_LE(hi_row, 25);
  // The bounds alone would also pass for targets bunched in one corner. A spread of 38 out of 40
  // columns, and below of 21 out of 23 rows, shows that the whole range is used.
  EXPECT_GE(hi_col - lo_col, 38);
  EXPECT_GE(hi_row - lo_row, 21);
}

TEST_F(Monsters, PennedTargetStaysInsideThePen) {
  seed_random(*p, 99);
  p->loop.life_start_score = 5;  // monster 0 is held while the score is below 5
  place(0, MODE_PEN, cell(19, 12), 0, DIR_UP);
  // Seed 99's draws in pairs: column R * 4 / 32767 + 17, row R * 6 / 32767 + 10.
  const Target first[] = {{17, 12}, {20, 12}, {20, 13}, {20, 14}, {17, 12}, {17, 10}};
  for (int frame = 0; frame < 2000; ++frame) {
    // A held monster draws a new target on every call, so 2000 calls give 2000 targets without its
    // being moved.
    move_monsters(*p);
    const int16_t col = a().target_col[0], row = a().target_row[0];
    if (frame < 6) {
      EXPECT_EQ(col, first[frame].col) << "frame " << frame;
      EXPECT_EQ(row, first[frame].row) << "frame " << frame;
    }
    ASSERT_TRUE(col >= 17 && col <= 21 && row >= 10 && row <= 16) << col << "," << row;
  }
}

// The hero's distance from the monster in cells, positive to the right and downwards.
struct SightCase {
  int16_t move_dir;
  int dcol, drow;
  bool sights;
};

// A monster moving right looks along its column; any other direction along its row.
const SightCase sight_cases[] = {
    {DIR_LEFT, 10, 1, true},   {DIR_LEFT, -10, -1, true},  {DIR_LEFT, 1, 2, false},   {DIR_UP, 20, 0, true},
    {DIR_DOWN, 3, -2, false},  {DIR_NONE, -12, 1, true},   {DIR_RIGHT, 1, 10, true},  {DIR_RIGHT, -1, -4, true},
    {DIR_RIGHT, 2, 0, false},  {DIR_RIGHT, -2, 1, false},
};

// The hero is sighted when he is at most one cell off the line looked along, at any distance tried
// and on either side. With DIR_LEFT a drow of 1 sights him ten columns away, but a drow of 2 fails
// even at one column. With DIR_RIGHT the roles swap, so a hero two columns ahead in the same row
// goes unseen.
TEST_F(Monsters, SightingLooksAlongTheRowOrWhenMovingRightTheColumn) {
  for (const SightCase& c : sight_cases) {
    SCOPED_TRACE(::testing::Message() << "move_dir " << c.move_dir << " dcol " << c.dcol << " drow " << c.drow);
    place(0, MODE_ROAM, cell(14, 8), 0, DIR_LEFT);
    // Only the last move changes while the heading stays left, so the cases show that move_dir
    // decides the line of sight.
    a().move_dir[0] = c.move_dir;
    hero_at(8 * (14 + c.dcol), 8 * (8 + c.drow));
    move_monsters(*p);
    EXPECT_EQ(a().mode[0], c.sights ? MODE_CHASE : MODE_ROAM);
  }
}

// The hero's distance from the monster in pixels, and whether the test at hand counts it as
// touching.
struct Offset {
  int dx, dy;
  bool near;
};

TEST_F(Monsters, ContactCostsALifeWithinTwoPixelsOnBothAxes) {
  const Offset offsets[] = {{0, 0, true},  {2, 2, true},   {-2, -2, true}, {2, -2, true},
                            {3, 0, false}, {0, 3, false},  {-3, 1, false}, {1, -3, false}};
  for (int16_t mode : {MODE_CHASE, MODE_ROAM}) {
    for (const Offset& o : offsets) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " dx " << o.dx << " dy " << o.dy);
      // Life and death flag are put back for each offset, because a flag left at 1 would keep the
      // monster from its turn in the next case.
      p->game.lives = 1;
      p->loop.death_this_frame = 0;
      // The shift of 3 puts the monster at pixel 14 * 8 + 3 = 115, so the byte column alone is not
      // enough: taken as 112, a hero at 115 would seem three pixels away and out of reach.
      place(0, mode, cell(14, 5), 3, DIR_RIGHT);
      hero_at(8 * 14 + 3 + o.dx, 8 * 5 + o.dy);
      move_monsters(*p);
      EXPECT_EQ(p->game.lives, o.near ? 0 : 1);
      EXPECT_EQ(p->loop.death_this_frame, o.near ? 1 : 0);
    }
  }
}

TEST_F(Monsters, OnlyChasingAndRoamingMonstersAreDeadly) {
  for (int16_t mode : {MODE_FRIGHT, MODE_EYES, MODE_PEN}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    p->game.lives = 1;
    place(0, mode, cell(24, 12), 0, DIR_UP);
    // The hero stands exactly on the monster, the closest contact there is, so only the mode can
    // spare him.
    hero_at(8 * 24, 8 * 12);
    move_monsters(*p);
    EXPECT_EQ(p->game.lives, 1);
    EXPECT_EQ(p->loop.death_this_frame, 0);
  }
}

// Eating reaches four pixels on each axis where catching reaches two, so a hero at (4,4) eats a
// monster that could not have caught him from there. Both axes must hold: (3,-5) fails on the
// second.
TEST_F(Monsters, FrightenedMonsterIsEatenWithinFourPixelsOnBothAxes) {
  const Offset offsets[] = {{4, 4, true},  {-4, -4, true}, {0, 0, true},    {4, -1, true},
                            {5, 0, false}, {0, 5, false},  {-5, -4, false}, {3, -5, false}};
  for (const Offset& o : offsets) {
    SCOPED_TRACE(::testing::Message() << "dx " << o.dx << " dy " << o.dy);
    place(0, MODE_FRIGHT, cell(14, 5), 3, DIR_RIGHT);
    a().face_frames[0] = data::frightened_face_frames.data();
    a().face_colour[0] = 15;
    a().body_colour[0] = 9;
    // Score and count start again for each offset, since the value of a monster depends on how
    // many were eaten before it.
    p->game.score = 0;
    p->loop.monsters_eaten = 0;
    hero_at(8 * 14 + 3 + o.dx, 8 * 5 + o.dy);
    move_monsters(*p);
    EXPECT_EQ(a().mode[0], o.near ? MODE_EYES : MODE_FRIGHT);
    EXPECT_EQ(p->game.score, o.near ? 20 : 0);
    EXPECT_EQ(p->loop.monsters_eaten, o.near ? 1 : 0);
    EXPECT_EQ(p->game.lives, 1) << "a frightened monster never takes a life";
    if (o.near) {
      EXPECT_EQ(a().target_col[0], PEN_HOME_COL);
      EXPECT_EQ(a().target_row[0], PEN_HOME_ROW);
      EXPECT_EQ(a().face_frames[0], data::monster_eyes_frames.data());
      EXPECT_EQ(a().face_colour[0], 15);
      // The body colour goes from the 9 set above back to the monster's own colour and the body
      // frame is cleared, leaving only the eyes.
      EXPECT_EQ(a().body_colour[0], data::actor_colours[0]);
      EXPECT_EQ(a().body_frame[0], nullptr);
    }
  }
}

// The value doubles with each monster eaten: 20, 40, 80, 160. Monster 2 is used throughout, so the
// value must follow the count and not the monster's number, and the starting score of 100 shows
// that it is added.
TEST_F(Monsters, EatenMonstersAreWorthMoreInTheOrderEaten) {
  struct Case {
    int16_t eaten_before;
    int16_t tens;
  };
  for (const Case c : {Case{0, 20}, Case{1, 40}, Case{2, 80}, Case{3, 160}}) {
    place(2, MODE_FRIGHT, cell(14, 5), 0, DIR_RIGHT);
    p->game.score = 100;
    p->loop.monsters_eaten = c.eaten_before;
    hero_at(8 * 14, 8 * 5);
    move_monsters(*p);
    EXPECT_EQ(p->game.score, 100 + c.tens) << "after " << c.eaten_before << " eaten";
    EXPECT_EQ(p->loop.monsters_eaten, c.eaten_before + 1);
  }
}

TEST_F(Monsters, TwoMonstersTouchingCostOneLifeAndTheLaterGetsNoTurn) {
  struct Case {
    int first, second;
  };
  for (const Case c : {Case{0, 1}, Case{2, 3}, Case{1, 3}}) {
    SCOPED_TRACE(::testing::Message() << "monsters " << c.first << " and " << c.second);
    // The pair before still stands at the hero's place, so all four are parked before the next
    // pair is set.
    for (int j = 0; j < 4; ++j) park(j);
    p->game.lives = 1;
    p->loop.death_this_frame = 0;
    place(c.first, MODE_ROAM, cell(14, 5), 0, DIR_RIGHT, 3, 9);
    // This one is at pixel 113 and the first at 112, with the hero at 113, so both touch him.
    // Lives would fall to -1 if the later monster also took its turn.
    place(c.second, MODE_ROAM, cell(14, 5), 1, DIR_LEFT, 3, 9);
    hero_at(8 * 14 + 1, 8 * 5);
    move_monsters(*p);
    EXPECT_EQ(p->game.lives, 0);
    // The catcher's turn goes on: it sights the hero and chases. The other keeps everything.
    EXPECT_EQ(a().mode[c.first], MODE_CHASE);
    EXPECT_EQ(a().mode[c.second], MODE_ROAM);
    EXPECT_EQ(a().move_dir[c.second], DIR_LEFT);
    EXPECT_EQ(a().target_col[c.second], 3);
    EXPECT_EQ(a().target_row[c.second], 9);
  }
}

TEST_F(Monsters, CaughtWithLivesLeftTheCatcherFinishesItsTurnOnTheResetTable) {
  p->game.lives = 3;
  p->game.score = 0;
  place(0, MODE_CHASE, PEN_EXIT_POS, 0, DIR_UP, 3, 9);
  // A second monster on the hero's place would cost another life if it had its turn, leaving 1
  // instead of 2.
  place(1, MODE_ROAM, PEN_EXIT_POS, 0, DIR_UP, 3, 9);
  hero_at(8 * PEN_EXIT_COL, 8 * PEN_EXIT_ROW);
  move_monsters(*p);
  EXPECT_EQ(p->game.lives, 2);
  EXPECT_EQ(p->loop.death_this_frame, 1);
  // Monster 0's turn ran on as a monster in the pen, released by a score of 0, and still counts
  // as standing where it was caught, at the door: it is let out at once.
  EXPECT_EQ(a().mode[0], MODE_ROAM);
  EXPECT_EQ(a().target_col[0], PEN_EXIT_COL);
  // 40 bytes are one pixel row, so each monster stands one pixel above its starting place after
  // the start frame.
  EXPECT_EQ(a().pos[0], data::start_pos[0] - 40);
  // The others stand as the reset and the start frame left them: a penned turn would have
  // drawn a target inside the pen.
  for (int j = 1; j < 4; ++j) {
    EXPECT_EQ(a().mode[j], MODE_PEN) << j;
    EXPECT_EQ(a().target_col[j], PEN_EXIT_COL) << j;
    EXPECT_EQ(a().pos[j], data::start_pos[j] - 40) << j;
    EXPECT_EQ(a().move_dir[j], DIR_UP) << j;
  }
}

// The cases fit a swap every 16 counts: 32 / 16 = 2 is even and gives a white face on a light blue
// body, while 48 / 16 = 3 is odd and gives the reverse. 16 and 15 lie on the two sides of such a
// change. The colour 7 belongs to neither phase, so it shows when nothing was written.
TEST_F(Monsters, FrightenedMonstersFlashWhiteAndLightBlueBelowTheThreshold) {
  struct Case {
    int16_t pill_timer;
    int16_t face, body;
  };
  // Above the threshold (142 at level 1) the colours are left as they stand.
  for (const Case c : {Case{143, 7, 7}, Case{142, 15, 9}, Case{48, 9, 15}, Case{32, 15, 9}, Case{16, 9, 15},
                       Case{15, 15, 9}}) {
    SCOPED_TRACE(::testing::Message() << "pill_timer " << c.pill_timer);
    place(0, MODE_FRIGHT, cell(14, 5), 0, DIR_RIGHT);
    a().face_colour[0] = 7;
    a().body_colour[0] = 7;
    p->game.pill_timer = c.pill_timer;
    move_monsters(*p);
    EXPECT_EQ(a().face_colour[0], c.face);
    EXPECT_EQ(a().body_colour[0], c.body);
  }
}

struct PaceCase {
  const char* what;
  int16_t level;
  int16_t mode;
  int16_t pos;
  int16_t shift;
  int16_t heading;
  int16_t target_col, target_row;
  // 120 is a multiple of 3, 4, 6, 8, 10 and 12, so each skip rule runs through whole rounds and
  // the counts come out exact.
  int moving;  // of the frames 1..120
};

// Between cells (or, in the tunnel, between rows) the way on is always open, so only the skip
// rules keep the monster still.
const PaceCase pace_cases[] = {
    {"level 1: 3 of 4", 1, MODE_CHASE, cell(14, 5), 3, DIR_RIGHT, 38, 5, 90},
    {"level 2: 5 of 6", 2, MODE_CHASE, cell(14, 5), 3, DIR_RIGHT, 38, 5, 100},
    {"level 3: 7 of 8", 3, MODE_CHASE, cell(14, 5), 3, DIR_RIGHT, 38, 5, 105},
    {"level 4: 9 of 10", 4, MODE_CHASE, cell(14, 5), 3, DIR_RIGHT, 38, 5, 108},
    {"level 5: 11 of 12", 5, MODE_ROAM, cell(14, 5), 3, DIR_RIGHT, 38, 5, 110},
    {"frightened at level 1: half", 1, MODE_FRIGHT, cell(14, 5), 3, DIR_RIGHT, 38, 5, 60},
    {"frightened at level 2: 2 of 3", 2, MODE_FRIGHT, cell(14, 5), 3, DIR_RIGHT, 38, 5, 80},
    {"tunnel at level 1: even frames only", 1, MODE_CHASE, static_cast<int16_t>(cell(19, 3) + 160), 0, DIR_UP, 19, 2,
     30},
    {"eyes in the tunnel: every frame", 1, MODE_EYES, static_cast<int16_t>(cell(19, 3) + 160), 0, DIR_UP, 19, 2, 120},
    {"eyes in the corridor: every frame", 3, MODE_EYES, cell(14, 5), 3, DIR_RIGHT, 38, 5, 120},
    {"in the pen door at level 1", 1, MODE_PEN, cell(22, 12), 3, DIR_RIGHT, 24, 12, 30},
    {"in the pen door at level 2", 2, MODE_PEN, cell(22, 12), 3, DIR_RIGHT, 24, 12, 40},
};

TEST_F(Monsters, PaceAndSkippedFramesByLevelModeAndPlace) {
  for (const PaceCase& c : pace_cases) {
    SCOPED_TRACE(c.what);
    p->game.level = c.level;
    place(0, c.mode, c.pos, c.shift, c.heading, c.target_col, c.target_row);
    EXPECT_EQ(moving_frames(1, 120), c.moving);
  }
}

struct Spot {
  int16_t pos, shift, heading, target_col, target_row;
};

// Places where the way on is open whatever the frame: between cells, heading for a target ahead.
constexpr Spot corridor{cell(14, 5), 3, DIR_RIGHT, 38, 5};
// Column 19 is the tunnel's column, but in rows 5 and 19 the tunnel rule does not hold. These two
// spots pair with rows 4 and 20, where it does.
constexpr Spot column_19_row_5{cell(19, 5), 3, DIR_RIGHT, 38, 5};
constexpr Spot column_19_row_19{cell(19, 19), 3, DIR_RIGHT, 38, 19};
// 160 bytes are four pixel rows, half a cell, so the monster is still in cell row 3 but between
// rows, where no turn is possible and the way up stays open.
constexpr Spot tunnel_row_3{static_cast<int16_t>(cell(19, 3) + 160), 0, DIR_UP, 19, 2};
constexpr Spot tunnel_row_4{static_cast<int16_t>(cell(19, 4) + 160), 0, DIR_UP, 19, 2};
constexpr Spot tunnel_row_20{static_cast<int16_t>(cell(19, 20) + 160), 0, DIR_UP, 19, 2};
// Column 22 is the first where the slow pace of the door holds; the next spot, in column 21, is
// the last before it.
constexpr Spot pen_door{cell(22, 12), 3, DIR_RIGHT, 24, 12};
constexpr Spot pen_inside{cell(21, 12), 3, DIR_RIGHT, 24, 12};

// In C++ the remainder takes the sign of the dividend: -1 % 2 is -1, so a test for a remainder of
// 1 would miss odd negative frames. -32766 is even and leaves -2 when divided by 4, so neither
// rule of level 1 skips it.
TEST_F(Monsters, SkipRulesAtTheirBordersAndWithNegativeFrameCounts) {
  struct Case {
    const char* what;
    int16_t level;
    int16_t mode;
    Spot spot;
    int16_t frame;
    bool skipped;
  };
  const Case cases[] = {
      {"tunnel row 4 on an odd frame", 1, MODE_CHASE, tunnel_row_4, 1, true},
      {"column 19 of row 5 is no tunnel", 1, MODE_CHASE, column_19_row_5, 1, false},
      {"tunnel row 20 on an odd frame", 1, MODE_CHASE, tunnel_row_20, 1, true},
      {"column 19 of row 19 is no tunnel", 1, MODE_CHASE, column_19_row_19, 1, false},
      {"pen door from column 22 on", 1, MODE_PEN, pen_door, 1, true},
      {"column 21 is inside the pen", 1, MODE_PEN, pen_inside, 1, false},
      {"the door slows only penned monsters", 1, MODE_CHASE, pen_door, 1, false},
      {"-6 is a multiple of 6", 2, MODE_CHASE, corridor, -6, true},
      {"-4 is not a multiple of 6", 2, MODE_CHASE, corridor, -4, false},
      {"-3 is a multiple of 3", 1, MODE_FRIGHT, corridor, -3, true},
      {"-1 is odd", 1, MODE_CHASE, tunnel_row_3, -1, true},
      {"-32766 is even", 1, MODE_CHASE, tunnel_row_3, -32766, false},
      {"32767 is odd", 1, MODE_PEN, pen_door, 32767, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p->game.level = c.level;
    place(0, c.mode, c.spot.pos, c.spot.shift, c.spot.heading, c.spot.target_col, c.spot.target_row);
    // A range of one frame turns the count into a yes or no: 0 when the frame is skipped, 1 when
    // the monster may move.
    EXPECT_EQ(moving_frames(c.frame, c.frame), c.skipped ? 0 : 1);
  }
}

struct DoorCase {
  const char* what;
  int16_t mode;
  int16_t heading;
  int16_t move_dir;
};

// Target inside the pen, to the left: only eyes turn in; one coming out chooses freely.
const DoorCase door_cases[] = {
    {"chasing upwards passes the door", MODE_CHASE, DIR_UP, DIR_UP},
    {"roaming downwards passes the door", MODE_ROAM, DIR_DOWN, DIR_DOWN},
    {"frightened upwards passes the door", MODE_FRIGHT, DIR_UP, DIR_UP},
    {"eyes upwards turn in", MODE_EYES, DIR_UP, DIR_LEFT},
    {"eyes downwards turn in", MODE_EYES, DIR_DOWN, DIR_LEFT},
    {"coming out of the pen chooses freely", MODE_CHASE, DIR_RIGHT, DIR_DOWN},
};

// The roaming case holds for any target drawn: heading down, the way up is back, the right is
// walled and the left is the door, so only down is left. Eyes have the door as a further choice
// and take it towards their target.
TEST_F(Monsters, OnlyEyesTurnIntoThePenDoorFromTheCorridor) {
  for (const DoorCase& c : door_cases) {
    SCOPED_TRACE(c.what);
    place(0, c.mode, PEN_EXIT_POS, 0, c.heading, PEN_HOME_COL, PEN_HOME_ROW);
    // A frightened monster's target is overwritten with the hero's cell, so the one given to place
    // would be lost. The hero has to stand in the pen himself.
    if (c.mode == MODE_FRIGHT) {
      hero_at(8 * 19, 8 * 12);
    } else {
      hero_at(8 * 2, 8 * 22);
    }
    move_monsters(*p);
    EXPECT_EQ(a().move_dir[0], c.move_dir);
  }
}

struct ChoiceCase {
  const char* what;
  int16_t mode;
  int16_t target_col, target_row;  // the hero's cell when frightened
  int16_t move_dir;
};

// At the junction (30,5), open up, down and left, heading up: down is the way back.
const ChoiceCase choice_cases[] = {
    {"target up and left: left first", MODE_CHASE, 20, 2, DIR_LEFT},
    {"target straight up", MODE_CHASE, 30, 2, DIR_UP},
    {"target below: never back, so up", MODE_CHASE, 30, 9, DIR_UP},
    {"target to the right, walled: on", MODE_CHASE, 36, 5, DIR_UP},
    {"target below and left: left", MODE_CHASE, 20, 9, DIR_LEFT},
    {"frightened, hero to the right: left", MODE_FRIGHT, 36, 9, DIR_LEFT},
    {"frightened, hero up and left: right is walled, up", MODE_FRIGHT, 20, 2, DIR_UP},
};

// A target up and to the left takes the left turn, so the sideways way is tried before the upright
// one. A frightened monster wants the opposite: with the hero at (36,9), right and below, it goes
// left. When no wanted way is open, it keeps to its heading.
TEST_F(Monsters, DirectionChoiceFollowsTheTargetInTheFixedOrder) {
  for (const ChoiceCase& c : choice_cases) {
    SCOPED_TRACE(c.what);
    place(0, c.mode, cell(30, 5), 0, DIR_UP, c.target_col, c.target_row);
    if (c.mode == MODE_FRIGHT) {
      hero_at(8 * c.target_col, 8 * c.target_row);
    } else {
      hero_at(8 * 2, 8 * 22);
    }
    move_monsters(*p);
    EXPECT_EQ(a().move_dir[0], c.move_dir);
  }
}

TEST_F(Monsters, MonsterNeverTurnsBack) {
  // Between cells with its target behind: it goes on.
  place(0, MODE_CHASE, cell(14, 5), 3, DIR_RIGHT, 2, 5);
  move_monsters(*p);
  EXPECT_EQ(a().move_dir[0], DIR_RIGHT);
  // At the tunnel's bottom end, where only the way back is open: it stands, keeping its heading.
  place(0, MODE_CHASE, cell(19, 23), 0, DIR_DOWN, 19, 2);
  // Row 23 is in the tunnel, where odd frames are skipped, but the frame counter is 2. The
  // standstill therefore comes from the choice of direction and not from a skipped frame.
  move_monsters(*p);
  EXPECT_EQ(a().move_dir[0], DIR_NONE);
  // The heading outlives the standstill because it tells which way is back; without it the monster
  // could turn round on a later frame.
  EXPECT_EQ(a().heading[0], DIR_DOWN);
}

// The parity is that of column plus row: 14 + 5 = 19 is odd and gives frame 1, 15 + 5 = 20 is even
// and gives frame 0. Fright adds 2, giving frames 3 and 2.
TEST_F(Monsters, BodyFrameFollowsCellParityAndFright) {
  struct Case {
    int16_t mode;
    int16_t pos;  // (14,5) odd, (15,5) even
    int frame;    // -1: none
  };
  const Case cases[] = {{MODE_CHASE, cell(14, 5), 1}, {MODE_CHASE, cell(15, 5), 0}, {MODE_ROAM, cell(14, 5), 1},
                        {MODE_FRIGHT, cell(14, 5), 3}, {MODE_FRIGHT, cell(15, 5), 2}, {MODE_PEN, cell(14, 5), 1},
                        {MODE_EYES, cell(14, 5), -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " pos " << c.pos);
    place(0, c.mode, c.pos, 3, DIR_RIGHT);
    // A frame is set beforehand so that the empty one expected for eyes must have been written by
    // the call.
    a().body_frame[0] = &data::monster_body_frames[0];
    move_monsters(*p);
    if (c.frame < 0) {
      EXPECT_EQ(a().body_frame[0], nullptr);
    } else {
      EXPECT_EQ(a().body_frame[0], &data::monster_body_frames[static_cast<size_t>(c.frame)]);
    }
  }
}

// Cell boundaries lie at multiples of 8, so steps of two pixels meet them only from even
// coordinates; from an odd one the eyes would pass over every place where they can turn. Shift 2
// gives x = 114 and speed 2, shift 3 gives x = 115 and speed 1.
TEST_F(Monsters, EyesSpeedUpOnlyOnEvenCoordinates) {
  struct Case {
    int16_t pos;
    int16_t shift;
    int16_t speed;
  };
  // cell(14, 5) is pixel row 40; 40 further is row 41.
  for (const Case c : {Case{cell(14, 5), 0, 2}, Case{cell(14, 5), 2, 2}, Case{cell(14, 5), 3, 1},
                       Case{static_cast<int16_t>(cell(14, 5) + 40), 0, 1}}) {
    place(0, MODE_EYES, c.pos, c.shift, DIR_RIGHT);
    move_monsters(*p);
    EXPECT_EQ(a().speed[0], c.speed) << "pos " << c.pos << " shift " << c.shift;
  }
}

TEST_F(Monsters, FromLevelThirteenAPowerPillFrightensForNoFrameOfPlay) {
  p->game.level = 13;
  // The monster stands on its own target, so a chasing turn ends in roaming. That makes the change
  // back to chasing by the next pill_countdown visible in every round.
  place(0, MODE_CHASE, cell(14, 8), 0, DIR_LEFT, 14, 8);
  power_pill_start(*p);
  EXPECT_EQ(p->game.pill_timer, -16);
  for (int frame = 0; frame < 5; ++frame) {
    pill_countdown(*p);
    ASSERT_EQ(a().mode[0], MODE_CHASE) << "frame " << frame;
    move_monsters(*p);
    EXPECT_EQ(a().mode[0], MODE_ROAM) << "at its target it roams, until the next frame's pill end";
  }
  // One count for each of the five frames: -16 - 5 = -21. The countdown goes on below zero.
  EXPECT_EQ(p->game.pill_timer, -21);
}

TEST_F(Monsters, PowerPillAtLevelTwelveSavesTheHeroButNotAtLevelThirteen) {
  for (int16_t level : {int16_t{12}, int16_t{13}}) {
    SCOPED_TRACE(::testing::Message() << "level " << level);
    p->game.level = level;
    p->game.lives = 1;
    p->game.score = 0;
    p->loop.death_this_frame = 0;
    place(0, MODE_ROAM, cell(14, 5), 0, DIR_RIGHT);
    hero_at(8 * 14 + 1, 8 * 5);
    // The order is that of a frame in which a pill is eaten: the pill takes effect, the countdown
    // runs, then the monsters move. At level 13 the countdown has already ended the fright when
    // contact is tested, so the hero one pixel away is caught; at level 12 he eats the monster.
    power_pill_start(*p);
    pill_countdown(*p);
    move_monsters(*p);
    EXPECT_EQ(p->game.lives, level == 12 ? 1 : 0);
    EXPECT_EQ(a().mode[0], level == 12 ? MODE_EYES : MODE_CHASE);
  }
}

// Watches a whole demonstration game at every flip and ends the run once the title is back.
class DemoWatch : public platform::Host {
 public:
  // Keeps only a reference, so the program must outlive the watch.
  explicit DemoWatch(Program& p) : p_(p) {}

  void before_advance(platform::Machine&, uint64_t) override {}
  void page_shown(platform::Machine& m) override {
    if (p_.phase == Phase::title) {
      // The title also shows before the game, and the run must go on then. Only a title seen after
      // a game ends it, at the machine's present cycle.
      if (game_seen) platform::machine_queue_end(m, m.cycles);
      return;
    }
    if (p_.phase != Phase::game) return;
    game_seen = true;
    if (p_.game.lives < last_lives) ++lives_lost;
    last_lives = p_.game.lives;
    const ActorTable& a = p_.actors;
    for (int j = 0; j < 4; ++j) {
      const int16_t col = column_of(a.pos[j]);
      const int16_t row = cell_row_of(a.pos[j]);
      // The columns run to 23 and so take in the door, while the exit cell in column 24 counts as
      // outside. A monster still passing the door has not left the pen yet.
      const bool in_pen = col >= 16 && col <= 23 && row >= 10 && row <= 15;
      if (a.mode[j] < MODE_FRIGHT && !in_pen) left_pen = true;
      if (a.mode[j] != MODE_FRIGHT) continue;
      // The picture shows the monster where this frame's move has taken it.
      const Placement at = advance_actor({a.pos[j], a.shift[j]}, a.move_dir[j], a.speed[j]);
      const int x = column_of(at.pos) * 8 + at.shift;
      // Looks at the 16 by 16 pixels of the monster's 2 x 2 block on the page now shown. Flashing
      // swaps colour 9 between face and body, so some of it is expected in either phase.
      const uint16_t seen = testing::colours_in(p_, m.ega.shown_page, x, pixel_row_of(at.pos), 16, 16);
      ++frightened_drawn;
      if ((seen & testing::colour_bit(9)) != 0) ++frightened_light_blue;
    }
  }

  bool game_seen = false;
  bool left_pen = false;
  int16_t last_lives = 99;
  int lives_lost = 0;
  int frightened_drawn = 0;
  int frightened_light_blue = 0;

 private:
  Program& p_;
};

TEST(MonstersInTheDemo, DemoGameRunsToItsEndWithFrightenedMonstersInLightBlue) {
  namespace fs = std::filesystem;
  const testing::ScratchDir scratch("demo");
  const fs::path dir = scratch.path;
  std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << frontend::fresh_program_file(10);
  for (uint16_t seed : {uint16_t{1}, uint16_t{2}, uint16_t{3}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    auto p = testing::make_program();
    frontend::attach_dos_directory(p->machine.dos, dir.string());
    p->start_game = 0;
    DemoWatch watch(*p);
    // The machine holds a plain pointer to a local object, which is why it is cleared again after
    // the run, before the watch goes out of scope.
    p->machine.host = &watch;
    // Ends the run at retrace 100000 if the title does not come back. The later check that fewer
    // retraces have passed tells a run ended by the watch from one stopped here.
    platform::machine_queue_end(p->machine, platform::retrace_start(100000));  // a demo that never ends
    run_program(*p, {}, seed);
    p->machine.host = nullptr;

    EXPECT_TRUE(watch.game_seen);
    EXPECT_TRUE(watch.left_pen) << "monsters leave the pen";
    EXPECT_GE(watch.lives_lost, 3) << "caught until no life is left";
    EXPECT_EQ(watch.last_lives, 0);
    EXPECT_EQ(p->phase, Phase::ended) << "the run ended from the title, after the game";
    EXPECT_LT(platform::machine_retraces(p->machine), 100000u);
    // Without at least one frightened monster drawn, the comparison of the two counts below would
    // hold as 0 == 0 and prove nothing.
    EXPECT_GT(watch.frightened_drawn, 0) << "the autopilot eats a power pill";
    EXPECT_EQ(watch.frightened_light_blue, watch.frightened_drawn);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vormix
