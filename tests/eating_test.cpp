// The dot eater: what it finds in the background page, what it paints out, counts and scores,
// and the frame a dot costs the hero in play.
#include <gtest/gtest.h>


#include "actors/eating.h"
#include "display/drawing.h"
#include "display/maze_picture.h"
#include "game/play_loop.h"
#include "game/setup.h"
#include "game_test_support.h"

namespace vormix {
namespace {

using testing::spot_pixel;

class EatingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = testing::make_game_program();
    draw_dots_and_pills(*p, 0);
    p->game.dots_left = DOTS_PER_LEVEL;
    p->game.score = 0;
  }
  int16_t eat_at(uint16_t spot) {
    p->actors.pos[HERO] = static_cast<int16_t>(spot);
    p->actors.shift[HERO] = 0;
    return eat_at_hero(*p);
  }
  std::unique_ptr<Program> p;
};

constexpr uint16_t DOT = 969;  // row 3, column 9
constexpr uint16_t TRIPLE_DOT = 18 * 320 + 4;

TEST_F(EatingTest, ADotIsEatenOnceAndPaintedOutOfTheBackgroundAndDrawingPages) {
  const int drawing = testing::page_of(p->game.drawing_page);
  const int shown = testing::page_of(shown_page(*p));
  ASSERT_EQ(spot_pixel(*p, 2, DOT), 14);

  EXPECT_EQ(eat_at(DOT), -1);
  EXPECT_EQ(p->game.dots_left, 238);
  EXPECT_EQ(p->game.score, 1);
  EXPECT_EQ(p->game.pill_flags, 15);
  EXPECT_EQ(spot_pixel(*p, 2, DOT), 0);
  EXPECT_EQ(spot_pixel(*p, drawing, DOT), 0);
  // The page on screen loses the dot only when the renderer repairs the hero's block from page 2.
  EXPECT_EQ(spot_pixel(*p, shown, DOT), 14);

  EXPECT_EQ(eat_at(DOT), 0);
  EXPECT_EQ(p->game.dots_left, 238);
  EXPECT_EQ(p->game.score, 1);
}

struct PillCase {
  uint16_t spot;
  int16_t flags_left;
};

TEST_F(EatingTest, APillClearsItsOwnFlagAndScoresFive) {
  const PillCase cases[] = {{967, 14}, {995, 13}, {7047, 11}, {7075, 7}};
  for (const PillCase& c : cases) {
    p->game.pill_flags = 15;
    p->game.score = 0;
    draw_dots_and_pills(*p, 0);
    EXPECT_EQ(eat_at(c.spot), 1) << c.spot;
    EXPECT_EQ(p->game.pill_flags, c.flags_left) << c.spot;
    EXPECT_EQ(p->game.score, 5) << c.spot;
    EXPECT_EQ(spot_pixel(*p, 2, c.spot), 0) << c.spot;
  }
}

// Every entry of the spot list eaten in turn: the spot listed three times counts once, and the
// level's 239 items bring dots_left to 0.
TEST_F(EatingTest, TheWholeSpotListHolds239ItemsToEat) {
  int dots = 0, pills = 0, nothing = 0;
  for (int i = 0; i < 241; ++i) {
    const int16_t result = eat_at(data::spot_list[i]);
    if (result == -1) ++dots;
    if (result == 1) ++pills;
    if (result == 0) ++nothing;
  }
  EXPECT_EQ(dots, 235);
  EXPECT_EQ(pills, 4);
  EXPECT_EQ(nothing, 2);
  EXPECT_EQ(p->game.dots_left, 0);
  EXPECT_EQ(p->game.score, 235 + 4 * 5);
  EXPECT_EQ(p->game.pill_flags, 0);
}

TEST_F(EatingTest, TheTripleListedSpotIsOneDot) {
  EXPECT_EQ(eat_at(TRIPLE_DOT), -1);
  EXPECT_EQ(eat_at(TRIPLE_DOT), 0);
  EXPECT_EQ(p->game.dots_left, 238);
}

// The fruit spot holds yellow when the fruit is there; it never counts as a dot.
TEST_F(EatingTest, NothingIsEatenAtTheFruitSpot) {
  paint_mask(*p, 14, data::dot_mask, FRUIT_SPOT, PAGE_2);
  ASSERT_EQ(spot_pixel(*p, 2, FRUIT_SPOT), 14);
  EXPECT_EQ(eat_at(FRUIT_SPOT), 0);
  EXPECT_EQ(p->game.dots_left, DOTS_PER_LEVEL);
  EXPECT_EQ(spot_pixel(*p, 2, FRUIT_SPOT), 14);

  // The same picture one column further is taken for a dot.
  const uint16_t beside = FRUIT_SPOT + 1;
  paint_mask(*p, 14, data::dot_mask, beside, PAGE_2);
  EXPECT_EQ(eat_at(beside), -1);
}

TEST_F(EatingTest, OnlyTheCurrentPlayersBackgroundPageCounts) {
  p->game.background_page = PAGE_3;
  EXPECT_EQ(eat_at(DOT), 0);
  EXPECT_EQ(p->game.dots_left, DOTS_PER_LEVEL);
  EXPECT_EQ(spot_pixel(*p, 2, DOT), 14);
}

size_t tune_length_bytes(const TuneEntry* tune) {
  size_t n = 0;
  while (tune[n].divisor != 0) ++n;
  return 4 * n;
}

TEST_F(EatingTest, TheEatingSoundStartsOnlyWhenTheTuneHasFinished) {
  struct Case {
    const char* what;
    const TuneEntry* tune;
    size_t index;
    const TuneEntry* after;
  };
  const Case cases[] = {
      {"nothing playing", data::TUNE_NONE, 0, data::TUNE_DOT},
      {"bonus tune playing", data::TUNE_BONUS, 0, data::TUNE_BONUS},
      {"level tune on its last note", data::TUNE_LEVEL_START, tune_length_bytes(data::TUNE_LEVEL_START) - 4,
       data::TUNE_LEVEL_START},
      {"level tune fetched to its end", data::TUNE_LEVEL_START, tune_length_bytes(data::TUNE_LEVEL_START),
       data::TUNE_DOT},
  };
  uint16_t spot_index = 0;
  for (const Case& c : cases) {
    p->shell.tune_base = c.tune;
    p->shell.tune_index = static_cast<uint16_t>(c.index);
    ASSERT_EQ(eat_at(data::spot_list[spot_index++]), -1) << c.what;
    EXPECT_EQ(p->shell.tune_base, c.after) << c.what;
    if (c.after != c.tune) {
      EXPECT_EQ(p->shell.tune_index, 0) << c.what;
    }
  }
}

// In play: the frame in which a dot is eaten the hero stands; a pill costs no frame.
struct PauseCase {
  const char* what;
  int16_t start;
  int16_t result_frames_standing;
};

TEST(EatingInPlay, ADotCostsTheHeroOneFrameAndAPillNone) {
  const PauseCase cases[] = {{"dot", DOT, 1}, {"pill", 967, 0}};
  for (const PauseCase& c : cases) {
    auto p = testing::make_game_program();
    new_game(*p, 1);
    ActorTable& a = p->actors;
    a.pos[HERO] = c.start;
    a.shift[HERO] = 0;
    a.heading[HERO] = DIR_RIGHT;
    a.move_dir[HERO] = DIR_RIGHT;
    a.wanted_dir = DIR_RIGHT;
    testing::FlipRecorder recorder(*p);
    recorder.stop_after = 4;
    ASSERT_TRUE(testing::run_until_retrace(*p, 100000, [&] { play_loop(*p, 1); })) << c.what;
    ASSERT_EQ(recorder.flips.size(), 4u);
    const auto& f = recorder.flips;
    EXPECT_EQ(f[0].dots_left, DOTS_PER_LEVEL - 1) << c.what;
    EXPECT_EQ(f[0].move_dir, c.result_frames_standing ? DIR_NONE : DIR_RIGHT) << c.what;
    // Positions seen by the following frames: standing costs exactly one frame, then on.
    EXPECT_EQ(f[1].pos, c.start) << c.what;
    EXPECT_EQ(f[1].shift, 1 - c.result_frames_standing) << c.what;
    EXPECT_EQ(f[1].move_dir, DIR_RIGHT) << c.what;
    EXPECT_EQ(f[2].shift, 2 - c.result_frames_standing) << c.what;
    EXPECT_EQ(f[3].dots_left, DOTS_PER_LEVEL - 1) << c.what;
  }
}

}  // namespace
}  // namespace vormix
