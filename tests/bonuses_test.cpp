// The bonus fruit's timing and eating, the extra-life and high-score events, and the message
// that blinks in place of the score.
#include "game/bonuses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codes.h"
#include "data/tables.h"
#include "display/drawing.h"
#include "display/effects.h"
#include "platform/ega.h"
#include "shell/random.h"
#include "shell/timer.h"
#include "test_support.h"

namespace vormix {
namespace {

// The colour numbers of text cells row 0, columns col..col+n-1 of a page, pixel by pixel.
std::vector<uint8_t> text_strip(const Program& p, int page, int col, int n) {
  // Pixels go in row by row, eight rows of 8 * n, so two strips of the same n can be compared with
  // ==, wherever their columns lie.
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 8; ++y)
    for (int x = 8 * col; x < 8 * (col + n); ++x) pixels.push_back(platform::ega_pixel(p.machine.ega, page, x, y));
  return pixels;
}

// True only when every pixel has colour 0; a strip without pixels counts as blank too.
bool blank(const std::vector<uint8_t>& pixels) {
  for (uint8_t c : pixels)
    if (c != 0) return false;
  return true;
}

// The same cells after only `text` has been written there on a fresh screen.
std::vector<uint8_t> reference_strip(const char* text, int col) {
  // A second program does the drawing, so the screen under test stays untouched.
  auto q = testing::make_program();
  enter_graphics_mode(*q);
  // Spaces count towards the length, so the cells under leading and trailing blanks are compared
  // as well.
  const int n = static_cast<int>(std::strlen(text));
  draw_text(*q, text, n, 0, col, 15);
  return text_strip(*q, 0, col, n);
}

// The fixture starts each test with the dots left equal to the fruit trigger, so the first
// fruit_step shows the fruit unless a test changes one of them. The tests then call fruit_step,
// bonus_events or message_step directly, one call standing for one frame, and read the result from
// the game state and the screen pages.
class Bonuses : public ::testing::Test {
 protected:
  void SetUp() override {
    enter_graphics_mode(*p);
    install_timer_handler(*p);
    seed_random(*p, 1234);  // its first draw, 1356, gives a fruit distance of 60 + 1356 * 60 / 32767 = 62
    GameState& g = p->game;
    g.fruit_kind = 3;
    g.dots_left = 150;
    g.fruit_trigger = 150;
    g.fruit_timer = 0;
    g.lives = 3;
    g.score = 0;
    // Higher than any score the tests reach, so the high-score event comes only where a test
    // lowers it.
    g.high_score = 30000;
    p->loop.last_score = 0;
    // Far from the fruit cell (14, 12), so nothing is eaten unless a test moves the hero.
    hero_at(2, 22);
  }

  void hero_at(int col, int row) {
    p->loop.hero_col = w16(col);
    p->loop.hero_row = w16(row);
  }

  // Any pixel of the fruit's 16 x 16 block painted in a page.
  bool fruit_painted(int page) const {
    // The block's top left corner is cell (14, 12): 8 * 14 = 112 across and 8 * 12 = 96 down.
    for (int y = 96; y < 112; ++y)
      for (int x = 112; x < 128; ++x)
        if (platform::ega_pixel(p->machine.ega, page, x, y) != 0) return true;
    return false;
  }

  // One frame's score change followed by the bonus events.
  void score_frame(int16_t last, int16_t now) {
    // The events depend on the step from the last score to the present one, so both must be set
    // before bonus_events runs.
    p->loop.last_score = last;
    p->game.score = now;
    bonus_events(*p);
  }

  std::unique_ptr<Program> p = testing::make_program();
};

TEST_F(Bonuses, FruitIsPaintedAtTheTriggerAndGoes699FramesAfterTheLastFrameThere) {
  for (int frame = 0; frame < 3; ++frame) {
    fruit_step(*p);
    ASSERT_EQ(p->game.fruit_timer, 699) << "set back every frame the count stays at the trigger";
  }
  EXPECT_TRUE(fruit_painted(0));
  EXPECT_TRUE(fruit_painted(1));
  EXPECT_TRUE(fruit_painted(2));
  // Off the trigger the timer is no longer set back, and the countdown from 699 begins.
  p->game.dots_left = 149;
  // After 698 steps the timer stands at 1 and the fruit must still be there; the next step brings
  // it to 0 and wipes it.
  for (int frame = 1; frame <= 698; ++frame) {
    fruit_step(*p);
    ASSERT_EQ(p->game.fruit_timer, 699 - frame);
  }
  EXPECT_TRUE(fruit_painted(0));
  fruit_step(*p);
  EXPECT_EQ(p->game.fruit_timer, 0);
  EXPECT_FALSE(fruit_painted(0));
  EXPECT_FALSE(fruit_painted(2));
  EXPECT_EQ(p->game.fruit_trigger, 149 - 62) << "the fruit distance of the first draw";
}

TEST_F(Bonuses, NoFruitAwayFromTheTrigger) {
  // One above and one below the 150 dots left: the fruit needs an exact match, not merely a count
  // that has passed the trigger.
  for (int16_t trigger : {int16_t{151}, int16_t{149}}) {
    p->game.fruit_trigger = trigger;
    fruit_step(*p);
    EXPECT_EQ(p->game.fruit_timer, 0) << trigger;
    EXPECT_FALSE(fruit_painted(0)) << trigger;
  }
}

// Records text row 0, columns 15..24 of page 0 the first time the clock moves on: during the
// pop-up's pause.
struct YumWatch : platform::Host {
  // Keeps a reference, so the program must outlive the watch.
  explicit YumWatch(const Program& program) : p(program) {}
  void before_advance(platform::Machine&, uint64_t) override {
    // Later advances must not overwrite the first strip, since the text is blanked in the end.
    if (seen.empty()) seen = text_strip(p, 0, 15, 10);
  }
  const Program& p;
  std::vector<uint8_t> seen;
};

TEST_F(Bonuses, HeroOnTheFruitCellEatsItEvenInTheFrameItShows) {
  YumWatch watch(*p);
  p->machine.host = &watch;
  p->actors.pos[HERO] = static_cast<int16_t>(FRUIT_SPOT);
  hero_at(14, 12);
  fruit_step(*p);
  // The watch dies with this test body while the program lives on in the fixture, so the pointer
  // is taken back here.
  p->machine.host = nullptr;

  EXPECT_EQ(p->game.score, data::points_values[3 + 3]) << "fruit 3 is worth 50 tens";
  EXPECT_EQ(p->game.fruit_timer, 0);
  EXPECT_EQ(p->game.fruit_trigger, 150 - 62) << "the fruit distance of the first draw";
  EXPECT_FALSE(fruit_painted(0));
  EXPECT_FALSE(fruit_painted(2));
  const std::vector<uint8_t> yum = reference_strip(" YUM YUM! ", 15);
  // Without this check a reference that drew nothing would match a status line that also showed
  // nothing.
  ASSERT_FALSE(blank(yum));
  EXPECT_EQ(watch.seen, yum) << "\" YUM YUM! \" stands in the status line during the pop-up";
  EXPECT_TRUE(blank(text_strip(*p, 0, 15, 10))) << "and is blanked afterwards";
}

TEST_F(Bonuses, OnlyTheFruitCellItselfEatsTheFruit) {
  struct Cell {
    int col, row;
  };
  // The fruit's picture also covers cells (15, 12) and (14, 13), yet standing there does not eat
  // it.
  for (const Cell c : {Cell{13, 12}, Cell{15, 12}, Cell{14, 11}, Cell{14, 13}}) {
    p->game.fruit_timer = 0;
    hero_at(c.col, c.row);
    fruit_step(*p);
    EXPECT_EQ(p->game.fruit_timer, 699) << c.col << "," << c.row;
    EXPECT_EQ(p->game.score, 0) << c.col << "," << c.row;
  }
  hero_at(14, 12);
  // With 140 dots left the trigger of 150 no longer matches, so the fruit eaten here is the one
  // still counting down from the loop.
  p->game.dots_left = 140;
  fruit_step(*p);
  EXPECT_EQ(p->game.fruit_timer, 0) << "eaten later in its life";
  EXPECT_EQ(p->game.score, 50);
}

struct EventCase {
  const char* what;
  int16_t last, score, high;
  int16_t lives_after;  // from 3
  const char* message;  // nullptr: no event
};

// A life comes when the last score is below a mark and the new one is on or past it: 999 to 1000
// earns it, 1000 to 1001 does not. When both events fall in one frame the life is still given, but
// the message is the high score's.
const EventCase event_cases[] = {
    {"reaching 1000", 999, 1000, 30000, 4, "FREE MAN"},
    {"passing 1000", 990, 1010, 30000, 4, "FREE MAN"},
    {"already past 1000", 1000, 1001, 30000, 3, nullptr},
    {"below 1000", 100, 200, 30000, 3, nullptr},
    {"the first frame", 1, 0, 30000, 3, nullptr},
    {"reaching 5000", 4999, 5000, 30000, 4, "FREE MAN"},
    {"within 5000..9999", 5000, 9999, 30000, 3, nullptr},
    {"passing 10000", 9990, 10005, 30000, 4, "FREE MAN"},
    {"reaching 25000", 24999, 25000, 30000, 4, "FREE MAN"},
    {"reaching the high score", 449, 450, 450, 3, "HIGH SCORE"},
    {"passing the high score", 400, 500, 450, 3, "HIGH SCORE"},
    {"at the high score already", 450, 500, 450, 3, nullptr},
    {"passing 1000 and the high score at once", 900, 1100, 1050, 4, "HIGH SCORE"},
};

TEST_F(Bonuses, ExtraLifeAndHighScoreEvents) {
  for (const EventCase& c : event_cases) {
    SCOPED_TRACE(c.what);
    // All cases share one program, so what an earlier case changed is put back first.
    p->game.lives = 3;
    p->game.high_score = c.high;
    p->loop.message_text = nullptr;
    p->loop.message_count = 0;
    score_frame(c.last, c.score);
    EXPECT_EQ(p->game.lives, c.lives_after);
    if (c.message == nullptr) {
      EXPECT_EQ(p->loop.message_count, 0);
      EXPECT_EQ(p->loop.message_text, nullptr);
    } else {
      EXPECT_EQ(p->loop.message_count, 256);
      ASSERT_NE(p->loop.message_text, nullptr);
      EXPECT_STREQ(p->loop.message_text, c.message);
    }
    EXPECT_EQ(p->game.high_score, c.high) << "raised only when a life is lost or the game ends";
  }
}

TEST_F(Bonuses, NewLifeIconGoesLeftOfTheOthers) {
  // Byte column 41 - 2 * lives: 33 for the fourth life, 31 for the fifth.
  auto icon_at = [&](int col) {
    // An icon is looked for by colour 14 in a block 16 pixels wide, which is two byte columns;
    // that is why neighbouring icons lie two columns apart.
    for (int y = 0; y < 16; ++y)
      for (int x = 8 * col; x < 8 * col + 16; ++x)
        if (platform::ega_pixel(p->machine.ega, 0, x, y) == 14) return true;
    return false;
  };
  EXPECT_FALSE(icon_at(33));
  score_frame(999, 1000);
  EXPECT_TRUE(icon_at(33));
  EXPECT_FALSE(icon_at(31));
  score_frame(4999, 5000);
  EXPECT_EQ(p->game.lives, 5);
  EXPECT_TRUE(icon_at(31));
}

// Whether the score is drawn in the frame that follows a message step at count c (256..1).
bool score_drawn_at(int count) {
  // Each hidden stretch lasts 32 counts and they start 64 apart. The score shows for 256..233, is
  // hidden for 232..201, shows again for 200..169, and so on; the last stretch, 40..9, leaves it
  // showing for 8..1.
  return !((count <= 232 && count > 200) || (count <= 168 && count > 136) || (count <= 104 && count > 72) ||
           (count <= 40 && count > 8));
}

TEST_F(Bonuses, MessageBlinksFourTimesAndEndsWithTheScore) {
  draw_text(*p, "########", 8, 0, 16, 15);  // whatever stands there is blanked at the first step
  score_frame(999, 1000);
  const std::vector<uint8_t> free_man = reference_strip("FREE MAN", 16);
  // The count is read before the step, because message_step lowers it and score_drawn_at expects
  // the value the step began with.
  for (int count = 256; count >= 1; --count) {
    ASSERT_EQ(p->loop.message_count, count);
    message_step(*p);
    const bool drawn = score_drawn_at(count);
    ASSERT_EQ(p->loop.score_visible, drawn ? 1 : 0) << "count " << count;
    // The cells are blank when the score is due, since message_step only clears the message and
    // nothing in this test draws the score.
    ASSERT_EQ(blank(text_strip(*p, 0, 16, 8)), drawn) << "count " << count;
    if (!drawn) {
      ASSERT_EQ(text_strip(*p, 0, 16, 8), free_man) << "count " << count;
    }
  }
  EXPECT_EQ(p->loop.message_count, 0);
  // A step at count 0 must leave it there rather than run below zero.
  message_step(*p);
  EXPECT_EQ(p->loop.message_count, 0) << "idle";
  EXPECT_EQ(p->loop.score_visible, 1);
}

TEST_F(Bonuses, EventWhileTheMessageStandsRestartsWithTheScoreShown) {
  // With the high score at 400, going from 399 to 400 sets off that event alone; the later 999 to
  // 1000 is already past it and brings only the extra life.
  p->game.high_score = 400;
  score_frame(399, 400);
  for (int i = 0; i < 36; ++i) message_step(*p);  // counts 256..221: "HIGH SCORE" on screen
  ASSERT_EQ(p->loop.score_visible, 0);
  ASSERT_FALSE(blank(text_strip(*p, 0, 16, 10)));

  score_frame(999, 1000);
  EXPECT_STREQ(p->loop.message_text, "FREE MAN");
  EXPECT_EQ(p->loop.message_count, 256);
  EXPECT_EQ(p->loop.score_visible, 1);
  // The new message has eight letters and the old one ten, so drawing over it would leave the last
  // two standing.
  EXPECT_TRUE(blank(text_strip(*p, 0, 16, 10))) << "all ten letters of the old message go";

  int hidden = 0;
  for (int count = 256; count >= 1; --count) {
    message_step(*p);
    ASSERT_EQ(p->loop.score_visible, score_drawn_at(count) ? 1 : 0) << "count " << count;
    if (p->loop.score_visible == 0) ++hidden;
  }
  EXPECT_EQ(hidden, 4 * 32);
  EXPECT_EQ(p->loop.score_visible, 1) << "the score is back when the blinking ends";
  EXPECT_TRUE(blank(text_strip(*p, 0, 16, 10)));
}

TEST_F(Bonuses, EventWhileTheScoreShowsRestartsTheCount) {
  score_frame(999, 1000);
  // The 60 steps use counts 256..197, and the last of them lies in the showing stretch 200..169.
  for (int i = 0; i < 60; ++i) message_step(*p);  // count 196: the score is showing
  ASSERT_EQ(p->loop.score_visible, 1);
  score_frame(4999, 5000);
  EXPECT_EQ(p->loop.message_count, 256);
  EXPECT_EQ(p->loop.score_visible, 1);
  // These 24 steps use counts 256..233, so the step after the loop is the first to hide the score.
  for (int count = 256; count > 232; --count) {
    message_step(*p);
    ASSERT_EQ(p->loop.score_visible, 1);
  }
  message_step(*p);
  EXPECT_EQ(p->loop.score_visible, 0) << "message again at count 232";
}

}  // namespace
}  // namespace vormix
