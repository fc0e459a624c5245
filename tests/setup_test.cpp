// Game, level and life set-up: the records, the status-line icons in each page, the level and
// fruit, the start picture and the player label.
#include <gtest/gtest.h>

#include "actors/actor_table.h"
#include "game/setup.h"
#include "game_test_support.h"

namespace vormix {
namespace {

using testing::colour_bit;
using testing::colours_in;

// Does the 16 x 16 place at a status-line byte column hold an icon in these colours?
bool icon_shown(const Program& p, int page, int column, int colour) {
  // Tests one bit in the mask of colours found in the square, so other colours may be there as
  // well. Column 37, for instance, starts at pixel 296.
  return (colours_in(p, page, column * 8, 0, 16, 16) & colour_bit(colour)) != 0;
}
// Stricter than icon_shown: the mask must equal colour 0's bit, so one stray pixel in another
// colour means the place is not empty.
bool place_empty(const Program& p, int page, int column) {
  return colours_in(p, page, column * 8, 0, 16, 16) == colour_bit(0);
}

// The scores and player 2's lives are given odd values first, so that a record left alone would
// show. The program is made anew from the same seed for each player count, which starts the random
// draws over and lets one set of triggers serve all three.
TEST(NewGame, FillsBothRecordsWithTheirOwnFruitTriggers) {
  for (int16_t players : {int16_t{0}, int16_t{1}, int16_t{2}}) {
    auto p = testing::make_game_program(777);
    p->game.player_records[0].score = 123;
    p->game.player_records[1].score = 456;
    p->game.player_records[1].lives = 0;
    new_game(*p, players);

    // With 0 players, the demonstration, both records keep their scores. With one or two players
    // both are zeroed, player 2's even in a one-player game.
    const int16_t kept0 = players == 0 ? 123 : 0;
    const int16_t kept1 = players == 0 ? 456 : 0;
    // Seed 777's first three draws, 6935, 29386 and 10660, give fruit distances 60 + R * 60 / 32767 of
    // 72, 113 and 79: the two records' triggers, then the live one new_level draws.
    const int16_t trigger0 = 167, trigger1 = 126, trigger_live = 160;
    // A trigger is the full 239 dots less the drawn distance: 239 - 72 = 167 and 239 - 113 = 126
    // here, and 239 - 79 = 160 for the live one.
    const PlayerRecord expected[2] = {{1, 1, trigger0, 0, 3, kept0, 239, 15}, {1, 1, trigger1, 0, 3, kept1, 239, 15}};
    for (int r = 0; r < 2; ++r) {
      const PlayerRecord& got = p->game.player_records[r];
      EXPECT_EQ(got.fruit_kind, expected[r].fruit_kind) << players << " record " << r;
      EXPECT_EQ(got.level, expected[r].level) << players << " record " << r;
      EXPECT_EQ(got.fruit_trigger, expected[r].fruit_trigger) << players << " record " << r;
      // Distances run from 60 to 120, so a trigger lies between 239 - 120 = 119 and 239 - 60 =
      // 179. The low end needs the largest draw, 32767.
      EXPECT_GE(got.fruit_trigger, 119);
      EXPECT_LE(got.fruit_trigger, 179);
      EXPECT_EQ(got.fruit_timer, 0) << players << " record " << r;
      EXPECT_EQ(got.lives, 3) << players << " record " << r;
      EXPECT_EQ(got.score, expected[r].score) << players << " record " << r;
      EXPECT_EQ(got.dots_left, 239) << players << " record " << r;
      EXPECT_EQ(got.pill_flags, 15) << players << " record " << r;
    }
    // The live state starts like a fresh record but for two fields: its trigger is a draw of its
    // own, and its score is 0 even when the records keep theirs.
    const GameState& g = p->game;
    EXPECT_EQ(g.level, 1) << players;
    EXPECT_EQ(g.score, 0) << players;
    EXPECT_EQ(g.lives, 3) << players;
    EXPECT_EQ(g.current_player, 0) << players;
    EXPECT_EQ(g.background_page, PAGE_2) << players;
    EXPECT_EQ(g.dots_left, 239) << players;
    EXPECT_EQ(g.fruit_kind, 1) << players;
    EXPECT_EQ(g.fruit_trigger, trigger_live) << players;
    EXPECT_EQ(g.fruit_timer, 0) << players;
    EXPECT_EQ(g.pill_flags, 15) << players;
  }
}

TEST(NewGame, DrawsTheStatusLineIntoTheRightPages) {
  auto p = testing::make_game_program();
  new_game(*p, 2);
  for (int page = 0; page < 4; ++page) {
    // Three lives give two icons, at byte columns 37 and 35; the next place to the left stays
    // blank.
    EXPECT_TRUE(icon_shown(*p, page, 37, 14)) << page;
    EXPECT_TRUE(icon_shown(*p, page, 35, 14)) << page;
    EXPECT_TRUE(place_empty(*p, page, 33)) << page;
    // Fruit 1: page 3 from new_game, page 2 from new_level, pages 0 and 1 from both.
    EXPECT_TRUE(icon_shown(*p, page, 0, data::fruit_colours[0][0])) << page;
    EXPECT_TRUE(icon_shown(*p, page, 0, data::fruit_colours[0][1])) << page;
    // Column 2 is the place of fruit 2, which must not appear on level 1.
    EXPECT_TRUE(place_empty(*p, page, 2)) << page;
  }
  // Dots: player 1's page and the display pages only.
  const uint16_t dot = data::spot_list[0];
  // Page 3 has its status icons by now but no dots, even in a two-player game.
  EXPECT_EQ(testing::spot_pixel(*p, 2, dot), 14);
  EXPECT_EQ(testing::spot_pixel(*p, 3, dot), 0);
}

// The demonstration game replays the level the last game reached, with the fruits passed.
struct DemoCase {
  int16_t level_before;
  int16_t level;
  int icons;  // fruit icons 1..icons in the display pages
};

TEST(NewGame, DemonstrationGameReplaysTheLastLevel) {
  // Up to level 8 the fruit kind equals the level and each level adds an icon, so level 5 shows
  // five. Level 12 lies beyond that: the row stops at eight icons and the kind is drawn at random.
  const DemoCase cases[] = {{1, 1, 1}, {5, 5, 5}, {12, 12, 8}};
  for (const DemoCase& c : cases) {
    auto p = testing::make_game_program(99);
    p->game.level = c.level_before;
    new_game(*p, 0);
    EXPECT_EQ(p->game.level, c.level);
    if (c.level <= 8) {
      EXPECT_EQ(p->game.fruit_kind, c.level);
    } else {
      // Seed 99's fourth draw, 14738, after three fruit distances: kind 1 + 14738 mod 8.
      EXPECT_EQ(p->game.fruit_kind, 3);
    }
    for (int k = 1; k <= 8; ++k) {
      // An icon is two bytes wide, so kind 1 sits at byte column 0 and kind 8 at column 14.
      const int column = 2 * (k - 1);
      const bool shown = icon_shown(*p, 0, column, data::fruit_colours[k - 1][0]);
      EXPECT_EQ(shown, k <= c.icons || k == p->game.fruit_kind) << "level " << c.level << " icon " << k;
      EXPECT_EQ(icon_shown(*p, 1, column, data::fruit_colours[k - 1][0]), shown);
    }
  }
}

// Dots, timer, pill flags and the hero's place are spoiled after new_game, so their checks pass
// only if new_level sets them again.
TEST(NewLevel, RaisesTheLevelAndLaysOutTheDots) {
  auto p = testing::make_game_program();
  new_game(*p, 1);
  p->game.dots_left = 0;
  p->game.fruit_timer = 55;
  p->game.pill_flags = 0;
  p->actors.pos[HERO] = 1234;
  new_level(*p, 1);
  const GameState& g = p->game;
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.fruit_kind, 2);
  EXPECT_EQ(g.dots_left, 239);
  EXPECT_EQ(g.fruit_timer, 0);
  EXPECT_EQ(g.pill_flags, 15);
  EXPECT_GE(g.fruit_trigger, 119);
  EXPECT_LE(g.fruit_trigger, 179);
  EXPECT_EQ(p->shell.tune_base, data::TUNE_LEVEL_START);
  EXPECT_TRUE(icon_shown(*p, 2, 2, data::fruit_colours[1][0]));
  // Fruit 1's icon must still stand beside the new one, as the row grows with the levels.
  EXPECT_TRUE(icon_shown(*p, 2, 0, data::fruit_colours[0][0]));
  // Exactly the start place: the one-pixel move belongs to new_life, not to new_level.
  EXPECT_EQ(p->actors.pos[HERO], data::start_pos[HERO]);
}

// The actor reset and the start frame: every actor has moved one pixel from its start place.
struct LifeCase {
  const char* what;
  int16_t players;
  int16_t frame_counter;
  int16_t hero_dir;
};

TEST(NewLife, ResetsTheActorsAndMakesTheStartPause) {
  // In a real game the hero sets off to the right. In the demonstration the frame counter's parity
  // decides: even goes right, odd goes left. The case of -3 matters because -3 % 2 is -1 in C++,
  // so a comparison with 1 would take it for even.
  const LifeCase cases[] = {
      {"one player, odd frame", 1, 7, DIR_RIGHT},
      {"two players, odd frame", 2, 7, DIR_RIGHT},
      {"demonstration, even frame", 0, 8, DIR_RIGHT},
      {"demonstration, odd frame", 0, 7, DIR_LEFT},
      {"demonstration, odd negative frame", 0, -3, DIR_LEFT},
  };
  for (const LifeCase& c : cases) {
    auto p = testing::make_game_program();
    ActorTable& a = p->actors;
    // Every actor gets values unlike the expected ones, so nothing passes just because it was
    // right beforehand.
    for (int i = 0; i < ACTOR_COUNT; ++i) {
      a.mode[i] = MODE_FRIGHT;
      a.speed[i] = 2;
      a.pos[i] = 1610;
      a.shift[i] = 3;
      a.face_colour[i] = 9;
    }
    p->game.pill_timer = 77;
    p->game.level = 3;
    p->game.frame_counter = c.frame_counter;
    const uint64_t ticks_before = p->machine.ticks;
    new_life(*p, c.players);

    EXPECT_GE(p->machine.ticks - ticks_before, 36u) << c.what;
    EXPECT_EQ(p->game.pill_timer, 0) << c.what;
    EXPECT_EQ(p->game.frame_counter, c.frame_counter + 1) << c.what;
    for (int i = 0; i < 4; ++i) {
      // A pixel row is 40 bytes, so 40 less is one pixel up, and the shift within the byte stays
      // 0.
      EXPECT_EQ(a.pos[i], data::start_pos[i] - 40) << c.what << " monster " << i;
      EXPECT_EQ(a.shift[i], 0) << c.what;
      EXPECT_EQ(a.heading[i], DIR_UP) << c.what;
      EXPECT_EQ(a.mode[i], MODE_PEN) << c.what;
      EXPECT_EQ(a.speed[i], 1) << c.what;
      EXPECT_EQ(a.face_colour[i], 15) << c.what;
      EXPECT_EQ(a.body_colour[i], data::actor_colours[i]) << c.what;
      EXPECT_EQ(a.face_frames[i], data::monster_eyes_frames.data()) << c.what;
      EXPECT_EQ(a.body_frame[i], &data::monster_body_frames[0]) << c.what;
      EXPECT_EQ(a.target_col[i], 24) << c.what;
      EXPECT_EQ(a.target_row[i], 12) << c.what;
    }
    EXPECT_EQ(a.heading[HERO], c.hero_dir) << c.what;
    EXPECT_EQ(a.wanted_dir, c.hero_dir) << c.what;
    // A place is a byte offset plus a shift of 0 to 7 pixels. From byte 5139, shift 0, one pixel
    // right is shift 1 in the same byte; one pixel left borrows from the byte before, giving 5138
    // and shift 7.
    EXPECT_EQ(a.pos[HERO], c.hero_dir == DIR_RIGHT ? 5139 : 5138) << c.what;
    EXPECT_EQ(a.shift[HERO], c.hero_dir == DIR_RIGHT ? 1 : 7) << c.what;
    EXPECT_EQ(a.face_colour[HERO], 14) << c.what;
    EXPECT_EQ(a.body_colour[HERO], 14) << c.what;
    EXPECT_EQ(a.face_frames[HERO], data::hero_open_frames.data()) << c.what;
    EXPECT_EQ(a.body_frame[HERO], nullptr) << c.what;
  }
}

// "PLAYER 1" stands in the start picture of player 1's lives on level 1 of a two-player game
// only, and is gone when play begins.
struct LabelCase {
  int16_t players;
  int16_t current_player;
  int16_t level;
  bool label;
};

TEST(NewLife, ShowsThePlayerLabelOnlyInTwoPlayerLevelOne) {
  // The first case meets all three conditions. The next three each break one of them: the level,
  // the player and the player count; the last is the demonstration.
  const LabelCase cases[] = {{2, 0, 1, true}, {2, 0, 2, false}, {2, 1, 1, false}, {1, 0, 1, false}, {0, 0, 1, false}};
  for (const LabelCase& c : cases) {
    auto p = testing::make_game_program();
    p->game.current_player = c.current_player;
    p->game.level = c.level;
    testing::FlipRecorder recorder(*p);
    bool label_at_start = false;
    // The label has to be read during the flip, since new_life has wiped it by the time it
    // returns.
    recorder.on_flip = [&](Program& q, const testing::FlipRecord& f) {
      label_at_start = testing::shows_text(q, f.shown_page, "PLAYER 1", 8, 0, 16);
    };
    new_life(*p, c.players);
    // The callback overwrites its result at each flip, so exactly one flip is required for the
    // result to be that of the start picture.
    ASSERT_EQ(recorder.flips.size(), 1u);
    EXPECT_EQ(label_at_start, c.label) << c.players << " players, player " << c.current_player << ", level " << c.level;
    // Eight blanks cover the eight characters of "PLAYER 1", in both display pages and in player
    // 1's background page.
    for (int page = 0; page < 3; ++page) EXPECT_TRUE(testing::shows_text(*p, page, "        ", 8, 0, 16)) << page;
  }
}

}  // namespace
}  // namespace vormix
