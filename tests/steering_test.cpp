// Hero steering: the remembered wish, keys over the joystick, the joystick's dead zone, and the
// demonstration game's autopilot.
#include <gtest/gtest.h>

#include "actors/actor_table.h"
#include "actors/steering.h"
#include "maze/movement.h"
#include "shell/input.h"
#include "test_support.h"

namespace vormix {
namespace {

constexpr int16_t cell(int col, int row) { return static_cast<int16_t>(row * 320 + col); }

class SteeringTest : public ::testing::Test {
 protected:
  void SetUp() override { p = testing::make_program(); }

  void place_hero(int16_t pos, int16_t shift, int16_t heading, int16_t wanted = DIR_NONE) {
    ActorTable& a = p->actors;
    a.pos[HERO] = pos;
    a.shift[HERO] = shift;
    a.heading[HERO] = heading;
    a.wanted_dir = wanted == DIR_NONE ? heading : wanted;
  }

  // One frame as the play loop and the renderer make it: steer, then move by the answer.
  int16_t frame(int16_t input, int16_t player_count = 1) {
    ActorTable& a = p->actors;
    const int16_t dir = steer_hero(*p, input, player_count);
    a.move_dir[HERO] = dir;
    const Placement to = advance_actor({a.pos[HERO], a.shift[HERO]}, dir, 1);
    if (dir != DIR_NONE) a.heading[HERO] = dir;
    a.pos[HERO] = to.pos;
    a.shift[HERO] = to.shift;
    return dir;
  }

  std::unique_ptr<Program> p;
};

// Row 5 is a corridor from column 10 to 30 with a crossing at column 19.
TEST_F(SteeringTest, ATurnPushedEarlyIsTakenAtTheJunction) {
  place_hero(cell(23, 5), 0, DIR_LEFT);
  EXPECT_EQ(frame(DIR_UP), DIR_LEFT);
  EXPECT_EQ(p->actors.wanted_dir, DIR_UP);
  int frames = 1;
  while (p->actors.heading[HERO] == DIR_LEFT && frames < 100) {
    frame(KEY_NONE);
    ++frames;
  }
  EXPECT_EQ(frames, 4 * 8 + 1);
  EXPECT_EQ(p->actors.heading[HERO], DIR_UP);
  EXPECT_EQ(column_of(p->actors.pos[HERO]), 19);
  EXPECT_EQ(p->actors.shift[HERO], 0);
}

TEST_F(SteeringTest, AKeyBackwardsReversesAtOnceBetweenCells) {
  place_hero(static_cast<int16_t>(cell(1, 5) + 3 * 40), 0, DIR_UP);
  EXPECT_EQ(frame(DIR_DOWN), DIR_DOWN);
}

TEST_F(SteeringTest, AWishIntoAWallLetsTheHeroRunOnAndAWalledWishStopsIt) {
  place_hero(cell(12, 5), 0, DIR_RIGHT);
  EXPECT_EQ(frame(DIR_DOWN), DIR_RIGHT);
  place_hero(cell(7, 5), 0, DIR_RIGHT, DIR_RIGHT);  // open only up and left
  EXPECT_EQ(frame(KEY_NONE), DIR_NONE);
  EXPECT_EQ(frame(KEY_NONE), DIR_NONE);
  EXPECT_EQ(frame(DIR_UP), DIR_UP);
}

TEST_F(SteeringTest, OtherKeysCountAsNoKey) {
  place_hero(cell(23, 5), 0, DIR_LEFT, DIR_UP);
  EXPECT_EQ(frame(KEY_OTHER), DIR_LEFT);
  EXPECT_EQ(p->actors.wanted_dir, DIR_UP);
}

// The joystick: stick counts relative to the centre measured at rest, as start-up measures it.
class JoystickTest : public SteeringTest {
 protected:
  void SetUp() override {
    SteeringTest::SetUp();
    p->machine.game_port.stick_x = REST;
    p->machine.game_port.stick_y = REST;
    p->shell.joystick_option = 1;
    detect_joystick(*p);
    ASSERT_EQ(p->shell.joystick_in_use, 1);
  }
  void push(int dx, int dy) {
    p->machine.game_port.stick_x = static_cast<uint16_t>(REST + dx);
    p->machine.game_port.stick_y = static_cast<uint16_t>(REST + dy);
  }
  static constexpr int REST = 300;
};

struct StickCase {
  const char* what;
  int16_t pos;
  int16_t heading;
  int16_t wanted_before;
  int dx, dy;
  int16_t answer;
  int16_t wanted_after;
};

// Cells: (19,5) open all four ways; (7,5) open up and left; (12,5) open left and right.
const StickCase stick_cases[] = {
    {"right", cell(19, 5), DIR_UP, DIR_UP, 60, 0, DIR_RIGHT, DIR_RIGHT},
    {"right beats far up", cell(19, 5), DIR_UP, DIR_UP, 60, -200, DIR_RIGHT, DIR_RIGHT},
    {"right walled lets up count", cell(7, 5), DIR_LEFT, DIR_LEFT, 60, -200, DIR_UP, DIR_UP},
    {"left needs to dominate", cell(19, 5), DIR_LEFT, DIR_RIGHT, -60, -200, DIR_UP, DIR_UP},
    {"left dominating", cell(19, 5), DIR_UP, DIR_UP, -200, -60, DIR_LEFT, DIR_LEFT},
    {"left and down equal: down", cell(19, 5), DIR_LEFT, DIR_LEFT, -100, 100, DIR_DOWN, DIR_DOWN},
    {"down", cell(19, 5), DIR_LEFT, DIR_LEFT, 0, 100, DIR_DOWN, DIR_DOWN},
    {"centred keeps the wish", cell(19, 5), DIR_LEFT, DIR_UP, 0, 0, DIR_UP, DIR_UP},
    {"the dead zone's edge counts as centred", cell(19, 5), DIR_LEFT, DIR_UP, 50, -50, DIR_UP, DIR_UP},
    {"just past the dead zone", cell(19, 5), DIR_LEFT, DIR_UP, 51, 0, DIR_RIGHT, DIR_RIGHT},
    {"a failed push right stays the wish", cell(7, 5), DIR_RIGHT, DIR_UP, 60, 0, DIR_NONE, DIR_RIGHT},
    {"a push into a wall runs on", cell(12, 5), DIR_RIGHT, DIR_RIGHT, 0, -100, DIR_RIGHT, DIR_UP},
};

TEST_F(JoystickTest, PushesAndTheDeadZone) {
  for (const StickCase& c : stick_cases) {
    place_hero(c.pos, 0, c.heading, c.wanted_before);
    push(c.dx, c.dy);
    EXPECT_EQ(steer_hero(*p, KEY_NONE, 1), c.answer) << c.what;
    EXPECT_EQ(p->actors.wanted_dir, c.wanted_after) << c.what;
  }
}

TEST_F(JoystickTest, AKeyWinsOverTheStick) {
  place_hero(cell(19, 5), 0, DIR_UP);
  push(200, 0);
  EXPECT_EQ(steer_hero(*p, DIR_LEFT, 1), DIR_LEFT);
  EXPECT_EQ(p->actors.wanted_dir, DIR_LEFT);
}

TEST_F(JoystickTest, TheStickIsNotReadWhenNotInUse) {
  p->shell.joystick_in_use = 0;
  place_hero(cell(19, 5), 0, DIR_UP);
  push(200, 0);
  EXPECT_EQ(steer_hero(*p, KEY_NONE, 1), DIR_UP);
  EXPECT_EQ(p->actors.wanted_dir, DIR_UP);
}

// The autopilot. Monsters are placed by cell; the positions need not be reachable.
class AutopilotTest : public SteeringTest {
 protected:
  void place_monster(int i, int col, int row, int16_t mode = MODE_CHASE) {
    p->actors.pos[i] = cell(col, row);
    p->actors.mode[i] = mode;
  }
  // All four monsters on one cell, so only the first can be the choice.
  void place_all(int col, int row, int16_t mode = MODE_CHASE) {
    for (int i = 0; i < 4; ++i) place_monster(i, col, row, mode);
  }
  int16_t autopilot() {
    const int16_t wanted = p->actors.wanted_dir;
    const int16_t answer = steer_hero(*p, KEY_NONE, 0);
    EXPECT_EQ(p->actors.wanted_dir, wanted);  // the autopilot keeps no wish
    return answer;
  }
};

// The hero at its start cell (19,16), open down, right and left, heading down. Monster 0 is
// dangerous, monster 1 frightened: the hero runs left from 0, right towards 1.
struct ChoiceCase {
  const char* what;
  int col1, row1;
  int16_t answer;
};

TEST_F(AutopilotTest, MonsterChoiceTiesKeepTheLowerNumber) {
  const ChoiceCase cases[] = {
      {"tie on the column measure", 22, 10, DIR_LEFT},
      {"tie on the row measure", 20, 21, DIR_LEFT},
      {"monster 1 strictly nearer by column", 21, 11, DIR_RIGHT},
      {"monster 1 strictly nearer by row", 21, 19, DIR_RIGHT},
  };
  for (const ChoiceCase& c : cases) {
    place_hero(cell(19, 16), 0, DIR_DOWN);
    place_all(40, 40);
    place_monster(0, 22, 11, MODE_CHASE);  // dx -3, dy 5
    place_monster(1, c.col1, c.row1, MODE_FRIGHT);
    EXPECT_EQ(autopilot(), c.answer) << c.what;
  }
}

// A corridor (12,5) open left and right, and a vertical one (1,5) open up and down: reversal
// away from a monster only when it is close by the larger of the two differences.
struct ReversalCase {
  const char* what;
  int16_t pos;
  int16_t heading;
  int col, row;
  int16_t answer;
};

TEST_F(AutopilotTest, ReversalOnlyWhenTheMonsterIsClose) {
  const ReversalCase cases[] = {
      {"monster one column ahead on the left", cell(12, 5), DIR_LEFT, 11, 5, DIR_RIGHT},
      {"monster two columns ahead on the left", cell(12, 5), DIR_LEFT, 10, 5, DIR_LEFT},
      {"monster one column behind on the right, a row up", cell(12, 5), DIR_RIGHT, 13, 4, DIR_LEFT},
      {"monster one column behind on the right, two rows up", cell(12, 5), DIR_RIGHT, 13, 3, DIR_RIGHT},
      {"monster two rows above", cell(1, 5), DIR_UP, 1, 3, DIR_DOWN},
      {"monster three rows above", cell(1, 5), DIR_UP, 1, 2, DIR_UP},
  };
  for (const ReversalCase& c : cases) {
    place_hero(c.pos, 0, c.heading);
    place_all(c.col, c.row);
    EXPECT_EQ(autopilot(), c.answer) << c.what;
  }
}

TEST_F(AutopilotTest, WhileTheFruitIsShownItHeadsForThePensMiddle) {
  // At (30,5), open up, down and left, with a monster to the left: away would be up or down.
  place_hero(cell(30, 5), 0, DIR_UP);
  place_all(28, 5);
  EXPECT_NE(autopilot(), DIR_LEFT);
  p->game.fruit_timer = 500;
  EXPECT_EQ(autopilot(), DIR_LEFT);

  // Heading away from column 19 in a corridor: no reversal towards it, however close.
  place_hero(cell(12, 5), 0, DIR_LEFT);
  EXPECT_EQ(autopilot(), DIR_LEFT);
  place_hero(cell(12, 5), 0, DIR_RIGHT);
  EXPECT_EQ(autopilot(), DIR_RIGHT);
}

TEST_F(AutopilotTest, AtTheDoorCellItKeepsGoingUpOrDown) {
  // (24,12) is open up, down and left (the door); a monster to the right would send it left.
  place_all(30, 12);
  for (int16_t heading : {DIR_UP, DIR_DOWN}) {
    place_hero(PEN_EXIT_POS, 0, heading);
    EXPECT_EQ(autopilot(), heading);
  }
  place_hero(PEN_EXIT_POS, 0, DIR_RIGHT);
  EXPECT_EQ(autopilot(), DIR_LEFT);
}

TEST_F(AutopilotTest, NoDirectionWhenAllEightFail) {
  // Heading down into the tunnel's dead end, a monster below and to the left: the only way out
  // is back up, which no step may take.
  place_hero(cell(19, 23), 0, DIR_DOWN);
  place_all(10, 24);
  EXPECT_EQ(autopilot(), DIR_NONE);
  // With the monster right below, the reversal of step 3 is allowed.
  place_all(19, 24);
  EXPECT_EQ(autopilot(), DIR_UP);
}

}  // namespace
}  // namespace vormix
