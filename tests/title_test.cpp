/*
 * Checks the title screen on an emulated machine by reading back pixels, actor state and return
 * values. The plain tests call step_runner and format_title_score directly, while the Title
 * fixture queues keys and lets run_title play to its end. The Attract fixture makes the
 * preparations itself and then calls attract_step and render_frame in turn, so a test can stop
 * between frames. Both work on the Program held in p, which is put in graphics mode and given its
 * timer handler first. The frame constants near the top tie the expected bites, phase changes and
 * key times together.
 */
#include "title/title.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/tables.h"
#include "display/drawing.h"
#include "display/render.h"
#include "platform/font.h"
#include "platform/machine.h"
#include "shell/timer.h"
#include "test_support.h"
#include "title/attract.h"
#include "title/runners.h"
#include "title/title_screen.h"

namespace vormix {
namespace {

using platform::retrace_start;
using platform::TICK_CYCLES;

constexpr uint8_t PAGE_DOWN_SCAN = 0x51;
constexpr int PAGE_2_NUMBER = 2;

// Frames of the sequence, from the geometry of the walks: a walker comes on stage, walks
// 304 - 63 pixels left to the turning spot and climbs from row 132 to its resting row.
constexpr int WALK_LEFT = 304 - 63;
// The climb is one pixel row per frame: monster 0 needs 132 - 48 = 84 frames, monster 3 only 132 -
// 96 = 36.
constexpr int climb(int monster) { return 132 - (48 + 16 * monster); }
// Each monster takes one frame to appear and 241 to walk, so 4 * 242 = 968, and the climbs add 84
// + 68 + 52 + 36 = 240.
constexpr int INTRODUCTION_FRAMES = 4 * (1 + WALK_LEFT) + climb(0) + climb(1) + climb(2) + climb(3);
// The hero eats monster 3 first, then climbs 16 rows to each next one.
constexpr int FIRST_BITE = WALK_LEFT + climb(3);
// 241 + 36 = 277 frames lead to the first bite, three more follow 16 apart, and the 1 counts the
// phase's frame 0: 277 + 48 + 1 = 326.
constexpr int STARRING_FRAMES = FIRST_BITE + 3 * 16 + 1;
constexpr int ALL_FRAMES = INTRODUCTION_FRAMES + PANEL_FRAMES + STARRING_FRAMES;
// The panel test counts multiples of 6 starting from 1208, so a change of geometry has to stop
// here before that number goes stale.
static_assert(INTRODUCTION_FRAMES == 1208 && STARRING_FRAMES == 326);

// Does the page show `text` at a text cell in `colour` on black, glyph by glyph?
::testing::AssertionResult shows_text(const Program& p, int page, int row, int column, std::string_view text,
                                      int colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters for the box character '\xFE': where char is signed it is negative, and the
    // glyph wanted is 254.
    const uint8_t* glyph = platform::font_glyph(static_cast<uint8_t>(text[i]));
    const int x0 = (column + static_cast<int>(i)) * 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Bit 7 is the leftmost pixel. Unset bits demand colour 0, so remains of earlier text
        // behind a glyph fail the check too.
        const int want = (glyph[y] & (0x80 >> x)) != 0 ? colour : 0;
        const int got = platform::ega_pixel(p.machine.ega, page, x0 + x, row * 8 + y);
        if (got != want)
          return ::testing::AssertionFailure() << "character " << i << " of \"" << text << "\" at row " << row
                                               << " column " << column << ": pixel (" << x << "," << y
                                               << ") is colour " << got << ", not " << want;
      }
  }
  return ::testing::AssertionSuccess();
}

class Title : public ::testing::Test {
 protected:
  void SetUp() override {
    enter_graphics_mode(*p);
    install_timer_handler(*p);
  }
  // A key already waiting in the BIOS buffer when run_title starts.
  void key_waiting(uint8_t scan, uint8_t ch) { platform::keyboard_push(p->machine.keyboard, {scan, ch}); }
  void key_at(uint64_t stamp, uint8_t scan, uint8_t ch) { platform::machine_queue_key(p->machine, stamp, {scan, ch}); }
  // run_title to its own end; a run that would go past `retraces` fails the test.
  int16_t run(uint64_t retraces = 4000) {
    int16_t result = 99;
    EXPECT_FALSE(testing::run_until_retrace(*p, retraces, [&] { result = run_title(*p); }))
        << "run_title did not return";
    return result;
  }
  std::unique_ptr<Program> p = testing::make_program();
};

TEST(StepRunner, EachSideOfTheBoxRunsClockwise) {
  struct Case {
    int row, column, next_row, next_column;
  };
  // A corner takes the direction of the side it begins: (6,29) ends the top row yet steps down to
  // (7,29), and (13,29) steps left.
  const Case cases[] = {
      {6, 10, 6, 11},   {6, 19, 6, 20},   {6, 28, 6, 29},    // along the top, corners included
      {6, 29, 7, 29},   {11, 29, 12, 29}, {12, 29, 13, 29},  // down the right side
      {13, 29, 13, 28}, {13, 20, 13, 19}, {13, 11, 13, 10},  // left along the bottom
      {13, 10, 12, 10}, {10, 10, 9, 10},  {7, 10, 6, 10},    // up the left side
  };
  for (const Case& c : cases) {
    int row = c.row, column = c.column;
    step_runner(row, column);
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(c.next_row, c.next_column)) << c.row << "," << c.column;
  }
}

// The box is 20 cells wide and 8 rows high: two full rows of 20 and two sides of 6 between them
// make 52 cells.
TEST(StepRunner, LapOfFiftyTwoBorderCellsFromEveryStart) {
  for (const RunnerCell start : RUNNER_STARTS) {
    int row = start.row, column = start.column;
    std::set<std::pair<int, int>> seen;
    for (int step = 1; step <= 52; ++step) {
      step_runner(row, column);
      const bool on_border = row == BOX_TOP || row == BOX_BOTTOM || column == BOX_LEFT || column == BOX_RIGHT;
      // Being on an edge's row or column is not enough: row 6 with column 35 is in line with the
      // top edge but outside the box.
      EXPECT_TRUE(on_border && row >= BOX_TOP && row <= BOX_BOTTOM && column >= BOX_LEFT && column <= BOX_RIGHT)
          << row << "," << column;
      seen.insert({row, column});
      if (step < 52) {
        EXPECT_FALSE(row == start.row && column == start.column) << "back early at step " << step;
      }
    }
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(start.row, start.column));
    EXPECT_EQ(seen.size(), 52u);
  }
}

TEST(TitleScore, PrintsTenTimesTheSignedWordInSixDigits) {
  // The tenfold value outgrows 16 bits, as 32767 gives 327670. A minus sign takes one of the six
  // places, so -1 prints as -00010, and from -10000 on the text widens to seven characters.
  const std::pair<int16_t, const char*> cases[] = {
      {0, "000000"}, {5, "000050"}, {10, "000100"}, {1234, "012340"}, {32767, "327670"}, {-1, "-00010"},
      {-9999, "-99990"}, {-10000, "-100000"}, {-32768, "-327680"},
  };
  for (const auto& [word, shown] : cases) {
    char text[12];
    format_title_score(word, text);
    EXPECT_STREQ(text, shown) << word;
  }
}

TEST_F(Title, SetsUpTheScreenScoresAndSharedState) {
  p->game.player_records[0].score = 1234;
  p->game.player_records[1].score = 5;
  p->game.high_score = 32767;
  // Leftovers unlike the expected values, so that the checks below prove that run_title reset
  // them.
  p->game.frame_counter = 77;
  p->game.background_page = PAGE_3;
  p->game.pill_flags = 15;
  // A waiting 'q' ends the run in its first frame, while the box is still in one colour with no
  // runner on it.
  key_waiting(0x10, 'q');
  EXPECT_EQ(run(), TITLE_QUIT);

  EXPECT_EQ(p->phase, Phase::title);
  EXPECT_EQ(p->game.frame_counter, 0) << "quit in the first frame, before its render";
  EXPECT_EQ(p->game.background_page, PAGE_2);
  EXPECT_EQ(p->game.pill_flags, 0);
  for (int page = 0; page <= 2; ++page) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(shows_text(*p, page, 0, 15, "HIGH SCORE", 15));
    EXPECT_TRUE(shows_text(*p, page, 1, 0, "012340", 7));
    EXPECT_TRUE(shows_text(*p, page, 1, 17, "327670", 7));
    EXPECT_TRUE(shows_text(*p, page, 1, 34, "000050", 7));
    EXPECT_TRUE(shows_text(*p, page, 4, 14, "\"VORMIX MAN\"", 14));
    EXPECT_TRUE(shows_text(*p, page, 6, 10, std::string(20, '\xFE'), 12));
    for (int row = 7; row <= 12; ++row) {
      EXPECT_TRUE(shows_text(*p, page, row, 10, "\xFE", 12));
      EXPECT_TRUE(shows_text(*p, page, row, 29, "\xFE", 12));
    }
    EXPECT_TRUE(shows_text(*p, page, 13, 10, std::string(20, '\xFE'), 12));
    EXPECT_TRUE(shows_text(*p, page, 15, 15, "PROGRAMMED", 15));
    EXPECT_TRUE(shows_text(*p, page, 17, 19, "BY", 15));
    EXPECT_TRUE(shows_text(*p, page, 21, 7, "PRESS 1 - ONE PLAYER GAME", 7));
    EXPECT_TRUE(shows_text(*p, page, 22, 7, "PRESS 2 - TWO PLAYER GAME", 7));
    EXPECT_TRUE(shows_text(*p, page, 23, 7, "PRESS Q - QUIT VORMIX MAN", 7));
  }
  // Colour 0 makes glyph and background both black, so this demands ten empty cells where the
  // other pages show HIGH SCORE.
  EXPECT_TRUE(shows_text(*p, 3, 0, 15, "          ", 0)) << "the second player's page gets no text";
}

TEST_F(Title, KeysChooseAndOtherCharactersAreDroppedOnePerFrame) {
  struct Case {
    const char* name;
    std::vector<platform::KeyStroke> keys;
    int16_t result;
    int16_t frames_shown;
  };
  // A dropped character costs one frame, so frames_shown counts the drops. An extended key is read
  // as two characters, 0 and then its scan code: Enter, Esc and cursor up make 1 + 1 + 2 = 4 drops
  // before '1' is taken.
  const Case cases[] = {
      {"1", {{0x02, '1'}}, 1, 0},
      {"2", {{0x03, '2'}}, 2, 0},
      {"q", {{0x10, 'q'}}, TITLE_QUIT, 0},
      {"Q", {{0x10, 'Q'}}, TITLE_QUIT, 0},
      {"x y then 2", {{0x2D, 'x'}, {0x15, 'y'}, {0x03, '2'}}, 2, 2},
      {"Enter, Esc, cursor up then 1", {{0x1C, '\r'}, {0x01, 0x1B}, {0x48, 0}, {0x02, '1'}}, 1, 4},
      {"Page Down: 0 then scan 0x51 'Q'", {{PAGE_DOWN_SCAN, 0}}, TITLE_QUIT, 1},
      {"Alt+N: 0 then scan 0x31 '1'", {{0x31, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p = testing::make_program();
    SetUp();
    for (const platform::KeyStroke& k : c.keys) key_waiting(k.scan, k.ch);
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(p->game.frame_counter, c.frames_shown);
  }
}

TEST_F(Title, KeyPressedDuringTheFirstPopUpIsReadAfterItsPause) {
  const int bite_frame = INTRODUCTION_FRAMES + PANEL_FRAMES + FIRST_BITE;
  // The frame's step starts once the previous frame has met its retrace; the pop-up pause
  // follows at once and lasts 18 ticks.
  const uint64_t pause_start = retrace_start(static_cast<uint64_t>(bite_frame));
  key_at(pause_start + 9 * TICK_CYCLES, 0x03, '2');
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(p->game.frame_counter, bite_frame) << "read in the frame of the pop-up";
  EXPECT_EQ(p->game.score, data::points_values[0]) << "after the pause had added the points";
  // One tick is allowed off because a wait counted in ticks can begin partway through one.
  EXPECT_GE(p->machine.cycles, pause_start + 18 * TICK_CYCLES - TICK_CYCLES);
}

TEST_F(Title, RunnersStepEveryOddFrame) {
  // One cycle past retrace 40 is too late for frame 40, so the key is read in frame 41 and ends
  // the run before that odd frame's runner step.
  key_at(retrace_start(40) + 1, 0x10, 'q');
  ASSERT_EQ(run(), TITLE_QUIT);
  const int16_t frames = p->game.frame_counter;
  ASSERT_EQ(frames, 41) << "an odd count tells odd frames from even ones";
  const int steps = frames / 2;  // frame_counter 1, 3, 5 ... 39
  for (const RunnerCell start : RUNNER_STARTS) {
    int row = start.row, column = start.column;
    // 41 / 2 = 20 steps were taken, so 19 lead to the cell just left, which must have its box
    // colour back.
    for (int i = 0; i < steps - 1; ++i) step_runner(row, column);
    EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, row, column, "\xFE", BOX_COLOUR)) << "cell left behind";
    step_runner(row, column);
    EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, row, column, "\xFE", 15)) << "runner now";
    EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, start.row, start.column, "\xFE", BOX_COLOUR)) << "start cell";
  }
}

TEST_F(Title, WithoutAKeyTheWholeSequenceRunsAndAsksForTheDemonstration) {
  p->game.score = 7;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(p->game.frame_counter, ALL_FRAMES);
  EXPECT_EQ(p->game.score, 7 + 20 + 40 + 80 + 160);
  for (int m = 0; m < 4; ++m) EXPECT_EQ(p->actors.pos[m], PARKING_SPOT) << "monster " << m << " eaten";
}

// The sequence driven frame by frame, as run_title drives it but without the keys and runners.
class Attract : public Title {
 protected:
  // Makes ready what attract_step and render_frame work on: graphics mode from the base class
  // first, then the shared state, the screen and the actors.
  void SetUp() override {
    Title::SetUp();
    p->game.background_page = PAGE_2;
    p->game.pill_flags = 0;
    draw_title_screen(*p);
    set_up_attract_actors(*p);
  }
  void frame() {
    attract_step(*p, s);
    render_frame(*p, 0);
  }
  // Frames run until the sequence is in `phase`.
  int frames_until(AttractPhase phase) {
    // Gives 0 if the phase is already reached. The cap of 3000 ends a sequence that never gets
    // there, and the caller's check of the count then fails.
    int n = 0;
    for (; s.phase != phase && n < 3000; ++n) frame();
    return n;
  }
  // Carried from one attract_step to the next: the phase, and a counter that numbers the monsters
  // in the introduction and the bites in the starring phase.
  AttractState s;
};

TEST_F(Attract, EachMonsterIsIntroducedByNameAndRestsInTheColumn) {
  struct Caption {
    int with_colour;
    std::string_view name_row;  // columns 11..28 of row 10
  };
  // The last caption is passed as colour 20; only its low four bits show.
  const Caption captions[] = {
      {12, "   BRUNDLEMOTTS!  "}, {9, "    QUIMBLETT!    "}, {10, "     ZORPLUG!     "}, {4, "       ZUG!       "}};
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(m);
    while (s.counter == m && p->actors.pos[m] == PARKING_SPOT) frame();
    EXPECT_EQ(p->actors.face_colour[m], 15);
    EXPECT_EQ(p->actors.body_colour[m], data::actor_colours[m]);
    EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 8, 12, "WITH", captions[m].with_colour));
    EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 10, 11, captions[m].name_row, data::actor_colours[m]));
    for (int later = m + 1; later < 4; ++later) EXPECT_EQ(p->actors.pos[later], PARKING_SPOT);
    while (s.counter == m) frame();
    EXPECT_EQ(p->actors.pos[m], resting_place(m));
    // pos counts whole bytes and shift the pixels left over: 63 = 7 * 8 + 7, byte column 7 with a
    // shift of 7.
    EXPECT_EQ(p->actors.shift[m], 7) << "x = 63, left of the box";
    EXPECT_EQ(p->actors.move_dir[m], DIR_NONE);
  }
  EXPECT_EQ(s.phase, AttractPhase::panels) << "hand-over in the frame monster 3 stops";
  EXPECT_EQ(p->game.frame_counter, INTRODUCTION_FRAMES);
  // Resting row 48 + 16 * 3 = 96 at 40 bytes a row, plus byte column 7: 96 * 40 + 7 = 3847.
  EXPECT_EQ(p->actors.pos[3], 3847);
  EXPECT_EQ(s.counter, 0);
}

TEST_F(Attract, PanelsFollowEachOtherWhileTheEyesLookRound) {
  ASSERT_EQ(frames_until(AttractPhase::panels), INTRODUCTION_FRAMES);
  struct Panel {
    int frames_in;  // phase frames run before the check
    std::string_view lines[4];
    int columns[4];
    int colours[4];
  };
  // A panel stands for 300 frames: 1 and 300 are the first panel's two ends, 301 and 601 the first
  // frames of the next two.
  const Panel panels[] = {
      {1, {"USE CURSOR KEYS", "      OR       ", "   JOYSTICK    ", " FOR MOVEMENT  "}, {12, 13, 13, 13}, {9, 9, 9, 9}},
      {300, {"USE CURSOR KEYS", "      OR       ", "   JOYSTICK    ", " FOR MOVEMENT  "}, {12, 13, 13, 13}, {9, 9, 9, 9}},
      {301, {"  THANKS TO:   ", "ALL OUR TESTERS", " AND EVERYONE  ", " WHO PLAYS IT! "}, {12, 12, 12, 12}, {14, 9, 9, 9}},
      {601, {" A VORMIX TEAM ", "  PORT IN C++  ", "               ", "   HAVE FUN!   "}, {12, 12, 12, 12},
       {10, 10, 10, 10}},
  };
  const std::array<int16_t, 4> rest = {p->actors.pos[0], p->actors.pos[1], p->actors.pos[2], p->actors.pos[3]};
  int done = 0;
  std::vector<int16_t> looks = {p->actors.heading[0]};
  for (const Panel& panel : panels) {
    SCOPED_TRACE(panel.frames_in);
    for (; done < panel.frames_in; ++done) {
      frame();
      // Only changes are noted, so looks holds the order of directions, and its size less one is
      // the number of turns.
      if (p->actors.heading[0] != looks.back()) looks.push_back(p->actors.heading[0]);
    }
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 8 + i, panel.columns[i], panel.lines[i], panel.colours[i]));
  }
  // 601 frames from frame_counter 1208 hold 100 multiples of 6: the eyes turned 100 times.
  EXPECT_EQ(looks.size(), 101u);
  for (size_t i = 0; i < looks.size(); ++i) EXPECT_EQ(looks[i], static_cast<int16_t>(i % 4)) << i;
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(p->actors.heading[m], looks.back());
    EXPECT_EQ(p->actors.pos[m], rest[m]) << "standing still";
  }
  EXPECT_EQ(frames_until(AttractPhase::starring), PANEL_FRAMES - done);
  EXPECT_EQ(s.counter, 0);
}

TEST_F(Attract, HeroEatsTheMonstersFromTheBottomWithTheirPoints) {
  ASSERT_EQ(frames_until(AttractPhase::starring), INTRODUCTION_FRAMES + PANEL_FRAMES);
  p->game.score = 0;
  frame();
  EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 8, 12, "   STARRING    ", 9));
  EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 10, 12, "  VORMIX MAN!  ", 14));
  EXPECT_TRUE(shows_text(*p, PAGE_2_NUMBER, 9, 12, std::string(15, ' '), 9));
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(p->actors.body_colour[m], 9);
    EXPECT_EQ(p->actors.face_colour[m], 15);
    // Compares addresses, not contents: the actor must point at the shared frightened table
    // itself.
    EXPECT_EQ(p->actors.face_frames[m], data::frightened_face_frames.data());
  }

  std::vector<int> eaten;
  const int16_t running_score[] = {20, 60, 140, 300};
  // n starts at 1 because the frame() above was the phase's frame 0. The ten spare frames let a
  // late end show as a failure and not as an endless loop.
  for (int n = 1; s.phase == AttractPhase::starring && n < STARRING_FRAMES + 10; ++n) {
    const int16_t k = s.counter;
    attract_step(*p, s);
    if (s.counter != k) {
      const int m = 3 - k;
      SCOPED_TRACE(m);
      eaten.push_back(m);
      EXPECT_EQ(n, FIRST_BITE + 16 * k);
      EXPECT_EQ(p->game.score, running_score[k]);
      EXPECT_EQ(p->actors.pos[m], PARKING_SPOT);
      EXPECT_EQ(p->actors.face_colour[m] | p->actors.body_colour[m], 0);
      // The pop-up stands in the shown page one byte column right of the monster's resting place.
      const uint16_t at = static_cast<uint16_t>(resting_place(m) + 1);
      // The digits go by the order of eating, not by the monster: the first bite, of monster 3,
      // shows mask 0.
      const data::Mask16& digits = data::points_masks[static_cast<size_t>(k)];
      const int shown = page_number(shown_page(*p));
      int painted = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if ((digits.row(y) & (0x8000 >> x)) != 0) {
            // at is a byte offset, 40 to a row: monster 3 gives 3848, which is byte column 8, x =
            // 64, in row 96.
            painted += platform::ega_pixel(p->machine.ega, shown, at % 40 * 8 + x, at / 40 + y) == 15;
          }
      // An empty mask would let the comparison below hold as 0 == 0.
      EXPECT_GT(painted, 0);
      int set = 0;
      for (int y = 0; y < 16; ++y) set += std::popcount(digits.row(y));
      EXPECT_EQ(painted, set);
    }
    render_frame(*p, 0);
  }
  EXPECT_EQ(eaten, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(s.phase, AttractPhase::over);
  EXPECT_EQ(p->game.score, 20 + 40 + 80 + 160);
}

}  // namespace
}  // namespace vormix
