// The play loop: its end by keys and by lost lives, the level-clear sequence, the life-lost
// sequence with the change of turn, and the power-pill start and end.
#include <gtest/gtest.h>

#include "actors/eating.h"
#include "display/render.h"
#include "game/play_loop.h"
#include "game/setup.h"
#include "game_test_support.h"

namespace vormix {
namespace {

using testing::FlipRecorder;
using testing::spot_pixel;

// Counted in retraces at 60 a second, 36000 in all. It is the upper limit for runs that should
// stop earlier, so a loop that never ends fails its test and does not hang it.
constexpr uint64_t TEN_MINUTES = 60 * 60 * 10;

// Sets the hero exactly on a spot, with shift 0 and all three directions equal, so that no
// half-made step or waiting turn from before affects the next frame.
void place_hero(Program& p, int16_t pos, int16_t dir) {
  ActorTable& a = p.actors;
  a.pos[HERO] = pos;
  a.shift[HERO] = 0;
  a.heading[HERO] = dir;
  a.move_dir[HERO] = dir;
  a.wanted_dir = dir;
}

// Turns a game code into the raw key that produces it. The cursor keys carry character 0 and are
// told apart by the first byte alone; any code not listed, KEY_OTHER among them, becomes an x.
platform::KeyStroke key_of(int16_t code) {
  switch (code) {
    case DIR_UP: return {0x48, 0};
    case DIR_RIGHT: return {0x4D, 0};
    case DIR_DOWN: return {0x50, 0};
    case DIR_LEFT: return {0x4B, 0};
    case KEY_QUIT: return {0x10, 'q'};
    default: return {0x2D, 'x'};
  }
}

// A key pressed half a minute into the game, well after the start pause.
struct EndCase {
  const char* what;
  // 0 is the demonstration, which any of the keys tried here ends.
  int16_t players;
  int16_t key;
  bool ends;
};

TEST(PlayLoop, WhatKeysEndTheGame) {
  const EndCase cases[] = {
      {"q ends a one-player game", 1, KEY_QUIT, true},
      {"q ends a two-player game", 2, KEY_QUIT, true},
      {"another key does not end a game", 1, KEY_OTHER, false},
      {"a cursor key does not end a game", 1, DIR_LEFT, false},
      {"a cursor key ends the demonstration", 0, DIR_LEFT, true},
      {"another key ends the demonstration", 0, KEY_OTHER, true},
  };
  for (const EndCase& c : cases) {
    auto p = testing::make_game_program();
    // A mark in the stored record: it must survive the demonstration and be overwritten by a real
    // game.
    p->game.player_records[0].score = 4444;
    new_game(*p, c.players);
    p->game.score = 321;
    // The key comes 30 retraces after the start and the run is cut at 60, so a loop that reacts
    // has another 30 retraces in which to return.
    const uint64_t key_time = platform::retrace_start(platform::machine_retraces(p->machine) + 30);
    platform::machine_queue_key(p->machine, key_time, key_of(c.key));
    FlipRecorder recorder(*p);
    // True means the limit was reached with the loop still running, so the game ends in a case
    // exactly when this is false.
    const bool cut_short = testing::run_until_retrace(*p, platform::machine_retraces(p->machine) + 60,
                                                      [&] { play_loop(*p, c.players); });
    EXPECT_EQ(!cut_short, c.ends) << c.what;
    if (!c.ends) continue;
    // The loop must not have returned before the key was due, and a life must be left: together
    // these show that the key ended the game and not something else.
    EXPECT_GE(p->machine.cycles, key_time) << c.what;
    EXPECT_GE(p->game.lives, 1) << c.what;
    // The demonstration stores nothing; a real game stores the score of the player in play.
    EXPECT_EQ(p->game.player_records[0].score, c.players == 0 ? 4444 : p->game.score) << c.what;
  }
}

TEST(PlayLoop, ACursorKeySteersInTheFrameItIsRead) {
  auto p = testing::make_game_program();
  new_game(*p, 1);
  platform::machine_queue_key(p->machine, platform::retrace_start(platform::machine_retraces(p->machine) + 20),
                              key_of(DIR_LEFT));
  FlipRecorder recorder(*p);
  // The recorder cuts the run after 40 flips, which is why the run below is expected to be cut
  // short although ten minutes are far away.
  recorder.stop_after = 40;
  ASSERT_TRUE(testing::run_until_retrace(*p, TEN_MINUTES, [&] { play_loop(*p, 1); }));
  size_t first_left = 0;
  while (first_left < recorder.flips.size() && recorder.flips[first_left].wanted_dir != DIR_LEFT) ++first_left;
  // The turn must not be there from the first flip, since the flip before it is read next.
  ASSERT_GT(first_left, 0u);
  ASSERT_LT(first_left, recorder.flips.size());
  // The flip that first shows the wish for left already moves left, and the one before still moves
  // right: no frame passes between reading the key and turning.
  EXPECT_EQ(recorder.flips[first_left - 1].move_dir, DIR_RIGHT);
  EXPECT_EQ(recorder.flips[first_left].move_dir, DIR_LEFT);
}

// Left alone, the hero runs into a corner and waits there: the monsters take every life and
// the game ends by itself, its score stored for the title.
TEST(PlayLoop, AOnePlayerGameLeftAloneEndsWhenTheLivesAreGone) {
  auto p = testing::make_game_program();
  // Must be gone at the end. As end_game_records leaves the second record alone in a one-player
  // game, the zero has to come from elsewhere in the new game or the loop.
  p->game.player_records[1].score = 77;
  new_game(*p, 1);
  // Taken before play as the picture to compare with after the last life.
  const auto fruit_icon = testing::block_at(*p, 0, 0);
  FlipRecorder recorder(*p);
  ASSERT_FALSE(testing::run_until_retrace(*p, TEN_MINUTES, [&] { play_loop(*p, 1); }));
  EXPECT_EQ(p->game.lives, 0);
  EXPECT_EQ(p->game.player_records[0].score, p->game.score);
  EXPECT_EQ(p->game.player_records[1].score, 0);
  // The last life's erase would wrap into the first fruit icon: it is left out.
  for (int page = 0; page < 3; ++page) EXPECT_EQ(testing::block_at(*p, page, 0), fruit_icon) << page;
  // The 32 pixels from x 280 hold both spare-life icons, 16 pixels each; only colour 0 may be left
  // there.
  for (int page = 0; page < 3; ++page)
    EXPECT_TRUE(testing::colours_in(*p, page, 35 * 8, 0, 32, 16) == testing::colour_bit(0)) << page;
  // Lives were lost one by one, each but the last followed by a start picture with the actors
  // reset; the frame of the last goes on to its render, then the loop ends.
  std::vector<int16_t> lives_at_loss;
  // A loss shows as a drop in lives between two neighbouring flips, so the first flip after each
  // drop is the one examined.
  for (size_t i = 1; i < recorder.flips.size(); ++i)
    if (recorder.flips[i].lives < recorder.flips[i - 1].lives) {
      lives_at_loss.push_back(recorder.flips[i].lives);
      if (recorder.flips[i].lives != 0) {
        EXPECT_EQ(recorder.flips[i].pos, data::start_pos[HERO]);
      }
    }
  EXPECT_EQ(lives_at_loss, (std::vector<int16_t>{2, 1, 0}));
  EXPECT_EQ(recorder.flips.back().lives, 0);
}

TEST(PlayLoop, TwoPlayersLeftAloneTakeTurnsUntilBothAreOut) {
  auto p = testing::make_game_program();
  new_game(*p, 2);
  FlipRecorder recorder(*p);
  ASSERT_FALSE(testing::run_until_retrace(*p, TEN_MINUTES, [&] { play_loop(*p, 2); }));
  std::vector<int16_t> turns;
  // Runs of flips by one player are folded into one entry, so three lives each give 0, 1, 0, 1, 0,
  // 1.
  for (const testing::FlipRecord& f : recorder.flips)
    if (turns.empty() || turns.back() != f.current_player) turns.push_back(f.current_player);
  EXPECT_EQ(turns, (std::vector<int16_t>{0, 1, 0, 1, 0, 1}));
  // Each player's maze lives in a page of its own, and the change of page has to show in the same
  // flip as the change of player.
  for (const testing::FlipRecord& f : recorder.flips)
    EXPECT_EQ(f.background_page, f.current_player == 0 ? PAGE_2 : PAGE_3);
  EXPECT_EQ(p->game.player_records[0].lives, 0);
  // Player 2 loses the last life, so the score in play at the end is theirs.
  EXPECT_EQ(p->game.player_records[1].score, p->game.score);
}

// The frame that eats the last item runs the level-clear sequence and the next level's start.
TEST(PlayLoop, TheLevelClearsWithTheLastItem) {
  auto p = testing::make_game_program();
  new_game(*p, 1);
  place_hero(*p, 1612, DIR_RIGHT);  // dots at 1612 and 1613, in a corridor
  // Only the count is lowered; the other dots still stand in the maze. Eating the two ahead brings
  // it to 0.
  p->game.dots_left = 2;
  p->game.fruit_timer = 300;
  draw_icon(*p, 1, FRUIT_SPOT, data::fruit_colours[0][0], data::fruit_colours[0][1]);
  const uint16_t fruit_colours = static_cast<uint16_t>(testing::colour_bit(data::fruit_colours[0][0]) |
                                                       testing::colour_bit(data::fruit_colours[0][1]));
  // The fruit has to be visible first, or its absence at the end would prove nothing.
  ASSERT_NE(testing::colours_in(*p, 2, 14 * 8, 96, 16, 16) & fruit_colours, 0);
  FlipRecorder recorder(*p);
  recorder.stop_after = 20;
  ASSERT_TRUE(testing::run_until_retrace(*p, TEN_MINUTES, [&] { play_loop(*p, 1); }));
  const auto& f = recorder.flips;
  size_t clear = 0;
  while (clear < f.size() && f[clear].dots_left != 0) ++clear;
  ASSERT_LT(clear + 1, f.size());
  EXPECT_EQ(clear, 9u);  // a frame for the first dot, a pause, eight pixels to the next
  for (size_t i = 0; i < clear; ++i) EXPECT_EQ(f[i].level, 1) << i;
  EXPECT_EQ(f[clear].pos, 1613);
  EXPECT_EQ(f[clear].move_dir, DIR_RIGHT);  // no pause for the last dot
  EXPECT_EQ(f[clear + 1].level, 2);
  EXPECT_EQ(f[clear + 1].dots_left, 239);
  EXPECT_EQ(f[clear + 1].pos, data::start_pos[HERO]);
  // Between these two flips lies the level-clear sequence, which must take its time: at least 40
  // ticks.
  EXPECT_GE(f[clear + 1].ticks - f[clear].ticks, 40u);
  // Next comes the new level's first frame, not the rest of the old one with its dot pause.
  EXPECT_EQ(f[clear + 2].move_dir, DIR_RIGHT);
  EXPECT_EQ(f[clear + 2].shift, 1);
  EXPECT_EQ(p->game.fruit_timer, 0);
  EXPECT_EQ(p->machine.ega.palette[1], 0x01);
  EXPECT_EQ(p->machine.ega.palette[15], 0x17);
  // The fruit is gone from the maze in every page.
  for (int page = 0; page < 3; ++page)
    EXPECT_EQ(testing::colours_in(*p, page, 14 * 8, 96, 16, 16) & fruit_colours, 0) << page;
}

TEST(PlayLoop, TheLevelClearBlanksTheWholeMessagePlace) {
  auto p = testing::make_game_program();
  new_game(*p, 1);
  place_hero(*p, 969, DIR_RIGHT);
  // With one dot left, the dot under the hero clears the level.
  p->game.dots_left = 1;
  // Ten letters from column 16 reach column 25. An erase only as long as the eight letters of
  // PLAYER 1 would leave RE in columns 24 and 25, the two places checked below.
  draw_text(*p, "HIGH SCORE", 10, 0, 16, 15);
  FlipRecorder recorder(*p);
  recorder.stop_after = 3;
  ASSERT_TRUE(testing::run_until_retrace(*p, TEN_MINUTES, [&] { play_loop(*p, 1); }));
  ASSERT_EQ(p->game.level, 2);
  for (int page = 0; page < 3; ++page)
    EXPECT_TRUE(testing::shows_text(*p, page, "  ", 2, 0, 24)) << page;
}

// The life-lost sequence called as the monster loop calls it.
class LoseLifeTest : public ::testing::Test {
 protected:
  // Builds the state lose_life works on without running play_loop: a new game, then fresh loop
  // state with the player count filled in by hand. Each call starts from a new program, so nothing
  // carries over between cases.
  void start(int16_t players) {
    p = testing::make_game_program();
    new_game(*p, players);
    p->loop = PlayLoopState{};
    p->loop.player_count = players;
  }
  void eat(uint16_t spot) {
    place_hero(*p, static_cast<int16_t>(spot), DIR_RIGHT);
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(eat_at_hero(*p), -1);
  }
  // The label standing in the start picture of the life that follows.
  std::string lose_life_label() {
    // Looks at the page on view at every flip made inside lose_life. The last label seen wins, and
    // none stays if neither appears.
    FlipRecorder recorder(*p);
    std::string label = "none";
    recorder.on_flip = [&](Program& q, const testing::FlipRecord& f) {
      if (testing::shows_text(q, f.shown_page, "PLAYER 1", 8, 0, 16)) label = "PLAYER 1";
      if (testing::shows_text(q, f.shown_page, "PLAYER 2", 8, 0, 16)) label = "PLAYER 2";
    };
    lose_life(*p);
    return label;
  }
  std::unique_ptr<Program> p;
};

// Two neighbouring dots, one for each player, so that a hole in a page tells whose maze it shows.
constexpr uint16_t DOT_A = 969;
constexpr uint16_t DOT_B = 970;

TEST_F(LoseLifeTest, TwoPlayersKeepTheirOwnDots) {
  start(2);
  eat(DOT_A);
  p->game.score = 40;
  EXPECT_EQ(lose_life_label(), "PLAYER 2");
  GameState& g = p->game;
  EXPECT_EQ(g.current_player, 1);
  EXPECT_EQ(g.background_page, PAGE_3);
  EXPECT_EQ(g.dots_left, 239);
  EXPECT_EQ(g.lives, 3);
  EXPECT_EQ(g.score, 0);
  // The loop's own score marks must follow the incoming player too, not keep the 40 of the one who
  // left.
  EXPECT_EQ(p->loop.last_score, 0);
  EXPECT_EQ(p->loop.life_start_score, 0);
  EXPECT_EQ(g.player_records[0].lives, 2);
  EXPECT_EQ(g.player_records[0].score, 40);
  // One dot eaten out of 239; the record keeps the count until the turn comes back.
  EXPECT_EQ(g.player_records[0].dots_left, 238);
  // Player 2's first turn lays out a full maze in page 3 and shows it.
  for (int page : {0, 1, 3}) EXPECT_EQ(spot_pixel(*p, page, DOT_A), 14) << page;
  // Page 2 is player 1's maze and keeps the hole while player 2 plays.
  EXPECT_EQ(spot_pixel(*p, 2, DOT_A), 0);

  eat(DOT_B);
  EXPECT_EQ(lose_life_label(), "PLAYER 1");
  EXPECT_EQ(g.current_player, 0);
  EXPECT_EQ(g.background_page, PAGE_2);
  EXPECT_EQ(g.dots_left, 238);
  EXPECT_EQ(g.lives, 2);
  EXPECT_EQ(g.score, 40);
  EXPECT_EQ(g.player_records[1].dots_left, 238);
  EXPECT_EQ(g.player_records[1].lives, 2);
  for (int page : {0, 1, 2}) {
    EXPECT_EQ(spot_pixel(*p, page, DOT_A), 0) << page;
    EXPECT_EQ(spot_pixel(*p, page, DOT_B), 14) << page;
  }
  // Page 3 is the mirror of that: player 2's dot A still stands and dot B is eaten.
  EXPECT_EQ(spot_pixel(*p, 3, DOT_A), 14);
  EXPECT_EQ(spot_pixel(*p, 3, DOT_B), 0);
}

// After the extra life, 4 lives less 1 are saved as 3 on level 1, the same values a player who has
// not yet played has. Lives and level therefore cannot tell a first turn; taking this one for a
// first turn would lay out a full maze and bring the count back to 239.
TEST_F(LoseLifeTest, PlayerTwoWhoWonALifeOnLevelOneKeepsTheDotsEaten) {
  start(2);
  lose_life(*p);  // player 2's first turn
  eat(DOT_A);
  p->game.score = 1200;
  p->game.lives = 4;  // an extra life on level 1
  lose_life(*p);      // back to player 1, player 2 saved with 3 lives on level 1
  ASSERT_EQ(p->game.player_records[1].lives, 3);
  lose_life(*p);  // player 2 again
  ASSERT_EQ(p->game.current_player, 1);
  EXPECT_EQ(p->game.dots_left, 238);
  EXPECT_EQ(spot_pixel(*p, 3, DOT_A), 0);
  EXPECT_EQ(spot_pixel(*p, 0, DOT_A), 0);
}

struct LabelCase {
  const char* what;
  int16_t players;
  // Lives in the second record. The one-player and demonstration cases set 3 here to show that
  // they do not make the turn pass without a second player.
  int16_t other_lives;
  int16_t level;
  const char* label;
  int16_t player_after;
};

TEST_F(LoseLifeTest, TheLabelOfThePlayerInPlay) {
  const LabelCase cases[] = {
      {"turn passes", 2, 3, 1, "PLAYER 2", 1},
      {"the other is out", 2, 0, 1, "PLAYER 1", 0},
      {"the other is out, later level", 2, 0, 4, "PLAYER 1", 0},
      {"one player", 1, 3, 1, "none", 0},
      {"demonstration", 0, 3, 1, "none", 0},
  };
  for (const LabelCase& c : cases) {
    start(c.players);
    p->game.player_records[1].lives = c.other_lives;
    p->game.level = c.level;
    // Both the level in play and the stored one are set, so the later-level case holds for either
    // player.
    p->game.player_records[1].level = c.level;
    EXPECT_EQ(lose_life_label(), c.label) << c.what;
    EXPECT_EQ(p->game.current_player, c.player_after) << c.what;
    EXPECT_EQ(p->loop.death_this_frame, 1) << c.what;
  }
}

TEST_F(LoseLifeTest, TheLastLifeEndsWithAPauseAndNoLabel) {
  start(2);
  p->game.player_records[1].lives = 0;
  p->game.lives = 1;
  p->game.score = 900;
  p->game.high_score = 500;
  // A message is left half shown with the score hidden; the sequence must put both back to their
  // resting values.
  p->loop.message_count = 100;
  p->loop.score_visible = 0;
  const auto fruit_icon = testing::block_at(*p, 0, 0);
  const uint64_t ticks_before = p->machine.ticks;
  EXPECT_EQ(lose_life_label(), "none");
  EXPECT_EQ(p->game.lives, 0);
  EXPECT_EQ(p->game.high_score, 900);
  // Two waits in a row, 35 and 18 ticks, so at least 53 must have passed.
  EXPECT_GE(p->machine.ticks - ticks_before, 35u + 18u);
  EXPECT_EQ(p->loop.score_visible, 1);
  EXPECT_EQ(p->loop.message_count, 0);
  for (int page = 0; page < 3; ++page) {
    // With no spare life there is no icon to erase, and the block at the start of the page must
    // stay as it was.
    EXPECT_EQ(testing::block_at(*p, page, 0), fruit_icon) << page;
    EXPECT_TRUE(testing::shows_text(*p, page, "          ", 10, 0, 16)) << page;
  }
}

TEST_F(LoseLifeTest, EachLostLifeErasesItsSpareLifeIcon) {
  start(1);
  // Going from 3 lives to 2 removes the icon at x 280 and leaves the one at x 296.
  lose_life(*p);
  for (int page = 0; page < 3; ++page) {
    EXPECT_TRUE(testing::colours_in(*p, page, 35 * 8, 0, 16, 16) == testing::colour_bit(0)) << page;
    EXPECT_TRUE(testing::colours_in(*p, page, 37 * 8, 0, 16, 16) & testing::colour_bit(14)) << page;
  }
}

struct PillCase {
  int16_t level;
  int16_t pill_timer;
  int16_t flash_threshold;
};

TEST(PowerPill, StartFrightensAllButEyesAndEndRestoresThem) {
  // From level to level the timer falls by 32 and the flash threshold by 8: level 12 gives 368 -
  // 11 * 32 = 16 and 142 - 11 * 8 = 54. At level 13 the timer is already negative, yet the
  // monsters are still turned.
  const PillCase cases[] = {{1, 368, 142}, {12, 16, 54}, {13, -16, 46}};
  for (const PillCase& c : cases) {
    auto p = testing::make_program();
    ActorTable& a = p->actors;
    // One monster in each kind of mode; only the second, which is just eyes, must be passed over.
    const int16_t modes[4] = {MODE_CHASE, MODE_EYES, MODE_PEN, MODE_ROAM};
    for (int j = 0; j < 4; ++j) {
      a.mode[j] = modes[j];
      a.face_colour[j] = 15;
      a.body_colour[j] = data::actor_colours[j];
      a.face_frames[j] = data::monster_eyes_frames.data();
    }
    p->game.level = c.level;
    p->loop.monsters_eaten = 3;
    power_pill_start(*p);
    EXPECT_EQ(p->game.pill_timer, c.pill_timer);
    EXPECT_EQ(p->loop.flash_threshold, c.flash_threshold);
    EXPECT_EQ(p->loop.monsters_eaten, 0);
    for (int j : {0, 2, 3}) {
      EXPECT_EQ(a.mode[j], MODE_FRIGHT) << j;
      EXPECT_EQ(a.body_colour[j], 9) << j;
      EXPECT_EQ(a.face_frames[j], data::frightened_face_frames.data()) << j;
    }
    EXPECT_EQ(a.mode[1], MODE_EYES);
    EXPECT_EQ(a.body_colour[1], data::actor_colours[1]);

    // Stands for a monster that is back in the pen when the pill ends, so that it is no longer in
    // fright mode.
    a.mode[2] = MODE_PEN;
    power_pill_end(*p);
    // Fright ends in chase whatever came before: the last monster began in roam and does not
    // return to it.
    const int16_t after[4] = {MODE_CHASE, MODE_EYES, MODE_PEN, MODE_CHASE};
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(a.mode[j], after[j]) << j;
      EXPECT_EQ(a.body_colour[j], data::actor_colours[j]) << j;
    }
    EXPECT_EQ(a.face_frames[0], data::monster_eyes_frames.data());
    EXPECT_EQ(a.face_frames[3], data::monster_eyes_frames.data());
    // The monster in the pen gets its body colour back but keeps the frightened face, as its mode
    // was not fright.
    EXPECT_EQ(a.face_frames[2], data::frightened_face_frames.data());
  }
}

// With nobody to frighten, the count of eaten monsters is not reset, but the timer is set all the
// same.
TEST(PowerPill, AllEyesLeaveTheCountAlone) {
  auto p = testing::make_program();
  for (int j = 0; j < 4; ++j) p->actors.mode[j] = MODE_EYES;
  p->loop.monsters_eaten = 2;
  power_pill_start(*p);
  EXPECT_EQ(p->loop.monsters_eaten, 2);
  EXPECT_EQ(p->game.pill_timer, 368);
}

TEST(PlayLoop, EndRecordsStoreTheScoreOfThePlayerInPlay) {
  struct Case {
    int16_t players;
    int16_t current;
    int16_t record0, record1;
  };
  // The score in play is 500 and the records start as 1 and 2, so the place it lands in is plain:
  // the record of the current player, or neither in the demonstration.
  const Case cases[] = {{1, 0, 500, 2}, {2, 1, 1, 500}, {2, 0, 500, 2}, {0, 0, 1, 2}};
  for (const Case& c : cases) {
    auto p = testing::make_program();
    p->game.player_records[0].score = 1;
    p->game.player_records[1].score = 2;
    p->game.current_player = c.current;
    p->game.score = 500;
    p->loop.player_count = c.players;
    end_game_records(*p);
    EXPECT_EQ(p->game.player_records[0].score, c.record0);
    EXPECT_EQ(p->game.player_records[1].score, c.record1);
  }
}

}  // namespace
}  // namespace vormix
