// The movement step: turns only where both alignments hold, reversal at once, the stop before a
// wall, and the wrap through the tunnel.
#include <gtest/gtest.h>

#include "codes.h"
#include "maze/movement.h"

namespace vormix {
namespace {

constexpr int16_t cell(int col, int row) { return static_cast<int16_t>(row * 320 + col); }

struct TryCase {
  const char* what;
  int16_t pos;
  int16_t shift;
  int16_t heading;
  int16_t wanted;
  int16_t answer;
};

// Cells used (2 x 2 blocks): (12,5) corridor open left and right only; (10,5) open up, down and
// right; (7,5) open up and left; (1,3) open down and right; (19,23) the tunnel's bottom end.
const TryCase try_cases[] = {
    {"going on in a corridor", cell(12, 5), 0, DIR_RIGHT, DIR_RIGHT, DIR_RIGHT},
    {"reversing on a cell boundary", cell(12, 5), 0, DIR_RIGHT, DIR_LEFT, DIR_LEFT},
    {"reversing between columns", cell(12, 5), 3, DIR_RIGHT, DIR_LEFT, DIR_LEFT},
    {"reversing between rows", static_cast<int16_t>(cell(1, 5) + 120), 0, DIR_UP, DIR_DOWN, DIR_DOWN},
    {"reversing between rows into a wall is not tested", static_cast<int16_t>(cell(1, 3) + 40), 0, DIR_DOWN, DIR_UP,
     DIR_UP},
    {"a turn between columns is ignored", cell(10, 5), 3, DIR_RIGHT, DIR_UP, DIR_RIGHT},
    {"a turn between rows is ignored", static_cast<int16_t>(cell(10, 5) + 40), 0, DIR_DOWN, DIR_RIGHT, DIR_DOWN},
    {"a turn where both alignments hold", cell(10, 5), 0, DIR_LEFT, DIR_UP, DIR_UP},
    {"a turn the other way", cell(10, 5), 0, DIR_LEFT, DIR_DOWN, DIR_DOWN},
    {"a walled turn goes on", cell(12, 5), 0, DIR_LEFT, DIR_UP, DIR_LEFT},
    {"a walled turn with the way on walled stops", cell(7, 5), 0, DIR_RIGHT, DIR_DOWN, DIR_NONE},
    {"going on into a wall stops", cell(7, 5), 0, DIR_RIGHT, DIR_RIGHT, DIR_NONE},
    {"going up into a wall stops", cell(1, 3), 0, DIR_UP, DIR_UP, DIR_NONE},
    {"the open turn out of a corner", cell(1, 3), 0, DIR_UP, DIR_RIGHT, DIR_RIGHT},
    {"the tunnel end leads only up", cell(19, 23), 0, DIR_UP, DIR_UP, DIR_UP},
    // The map ends at row 24: below the tunnel's end counts as wall.
    {"turning back down at the tunnel end", cell(19, 23), 0, DIR_UP, DIR_DOWN, DIR_NONE},
};

TEST(TryDirection, AnswersByAlignmentAndWalls) {
  for (const TryCase& c : try_cases)
    EXPECT_EQ(try_direction(c.pos, c.shift, c.heading, c.wanted), c.answer) << c.what;
}

struct AdvanceCase {
  const char* what;
  int16_t pos;
  int16_t shift;
  int16_t dir;
  int16_t speed;
  int16_t new_pos;
  int16_t new_shift;
};

const AdvanceCase advance_cases[] = {
    {"right within a byte", 1612, 3, DIR_RIGHT, 1, 1612, 4},
    {"right into the next byte", 1612, 7, DIR_RIGHT, 1, 1613, 0},
    {"right at speed 2 across a byte", 1612, 6, DIR_RIGHT, 2, 1613, 0},
    {"left within a byte", 1612, 3, DIR_LEFT, 1, 1612, 2},
    {"left into the previous byte", 1612, 0, DIR_LEFT, 1, 1611, 7},
    {"left at speed 2 across a byte", 1612, 0, DIR_LEFT, 2, 1611, 6},
    {"up one row", 1612, 0, DIR_UP, 1, 1572, 0},
    {"down two rows", 1612, 0, DIR_DOWN, 2, 1692, 0},
    {"standing still", 1612, 5, DIR_NONE, 1, 1612, 5},
    {"up from row 10 stays above the wrap", 10 * 40 + 19, 0, DIR_UP, 1, 9 * 40 + 19, 0},
    {"up from row 9 wraps to row 188", 9 * 40 + 19, 0, DIR_UP, 1, 188 * 40 + 19, 0},
    {"up from row 10 at speed 2 wraps", 10 * 40 + 19, 0, DIR_UP, 2, 188 * 40 + 19, 0},
    {"down from row 180 stays below the wrap", 180 * 40 + 19, 0, DIR_DOWN, 1, 181 * 40 + 19, 0},
    {"down from row 181 wraps to row 8", 181 * 40 + 19, 0, DIR_DOWN, 1, 8 * 40 + 19, 0},
    {"down from row 188 wraps to row 8", 188 * 40 + 19, 0, DIR_DOWN, 1, 8 * 40 + 19, 0},
};

TEST(AdvanceActor, MovesBySpeedAndWrapsThroughTheTunnel) {
  for (const AdvanceCase& c : advance_cases) {
    const Placement to = advance_actor({c.pos, c.shift}, c.dir, c.speed);
    EXPECT_EQ(to.pos, c.new_pos) << c.what;
    EXPECT_EQ(to.shift, c.new_shift) << c.what;
  }
}

// A full crossing of the tunnel: up from the maze's top edge, out at the bottom and up again.
TEST(AdvanceActor, TunnelCrossingNeverRestsOnRow8) {
  Placement at{static_cast<int16_t>(cell(19, 2)), 0};
  int wraps = 0;
  for (int step = 0; step < 40; ++step) {
    const Placement next = advance_actor(at, DIR_UP, 1);
    EXPECT_NE(next.pos / 40, 8);
    if (next.pos > at.pos) {
      ++wraps;
      EXPECT_EQ(at.pos / 40, 9);
      EXPECT_EQ(next.pos / 40, 188);
    }
    at = next;
  }
  EXPECT_EQ(wraps, 1);
}

}  // namespace
}  // namespace vormix
