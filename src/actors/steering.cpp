// The hero's direction for a frame: the player's wish by key or joystick, remembered until the
// next push, or in the demonstration game the autopilot's choice.
#include "actors/steering.h"

#include <cstdlib>

#include "actors/actor_table.h"
#include "maze/movement.h"
#include "shell/input.h"

namespace vormix {
namespace {

int16_t hero_try(const Program& p, int16_t wanted) {
  const ActorTable& a = p.actors;
  return try_direction(a.pos[HERO], a.shift[HERO], a.heading[HERO], wanted);
}

int16_t player_steering(Program& p, int16_t input) {
  ActorTable& a = p.actors;
  if (input >= DIR_UP && input <= DIR_LEFT) {
    a.wanted_dir = input;
    return hero_try(p, input);
  }
  if (p.shell.joystick_in_use == 1) {
    uint16_t x = 0;
    uint16_t y = 0;
    read_joystick(p, 1, 2, x, y);
    // Counts and centres are unsigned, 0..32768: their differences are taken exactly.
    const int dx = x - p.shell.joystick_centre_x;
    const int dy = y - p.shell.joystick_centre_y;
    const bool sideways = std::abs(dx) > std::abs(dy);
    if (dx > JOY_DEAD_ZONE || (dx < -JOY_DEAD_ZONE && sideways)) {
      a.wanted_dir = dx > JOY_DEAD_ZONE ? DIR_RIGHT : DIR_LEFT;
      const int16_t answer = hero_try(p, a.wanted_dir);
      if (answer != DIR_NONE) return answer;
    }
    if (dy < -JOY_DEAD_ZONE) {
      a.wanted_dir = DIR_UP;
    } else if (dy > JOY_DEAD_ZONE) {
      a.wanted_dir = DIR_DOWN;
    }
  }
  return hero_try(p, a.wanted_dir);
}

struct Try {
  bool condition;
  int16_t direction;
  bool reversal_allowed;
};

int16_t autopilot(const Program& p) {
  const ActorTable& a = p.actors;
  const int16_t hc = column_of(a.pos[HERO]);
  const int16_t hr = cell_row_of(a.pos[HERO]);
  const int16_t heading = a.heading[HERO];
  const int16_t reverse = static_cast<int16_t>(heading ^ 2);

  // The monster that matters: nearest by a measure that looks at one axis or the other.
  int16_t best_dx = 400;
  int16_t best_dy = 400;
  int chosen = 0;
  for (int i = 0; i < 4; ++i) {
    const int16_t dx = w16(hc - column_of(a.pos[i]));
    const int16_t dy = w16(hr - cell_row_of(a.pos[i]));
    if ((dx < dy && std::abs(dx) < std::abs(best_dx)) || std::abs(dy) < std::abs(best_dy)) {
      chosen = i;
      best_dx = dx;
      best_dy = dy;
    }
  }
  // Away from a monster that is dangerous, towards one that is frightened.
  const int16_t mode = a.mode[chosen];
  int16_t h = static_cast<int16_t>((mode & 2) ^ 1);
  int16_t v = static_cast<int16_t>(mode & 2);
  int16_t m = best_dx > best_dy ? best_dx : best_dy;

  // While the fruit is out, head for the pen's middle and never turn back on the way.
  if (p.game.fruit_timer != 0) {
    best_dx = w16(hc - PEN_HOME_COL);
    best_dy = w16(hr - PEN_HOME_ROW);
    h = DIR_LEFT;
    v = DIR_DOWN;
    m = 1000;
  }

  // Never turn from the corridor into the pen door.
  if (a.pos[HERO] == PEN_EXIT_POS && heading != DIR_RIGHT) return heading;

  const int16_t h_back = static_cast<int16_t>(h ^ 2);
  const int16_t v_back = static_cast<int16_t>(v ^ 2);
  const Try tries[8] = {
      {best_dx < 0, h_back, m <= 1}, {best_dx > 0, h, m <= 1},       {best_dy < 0, v, m <= 2},
      {best_dy > 0, v_back, m <= 2}, {best_dy <= 0, v_back, false}, {best_dy >= 0, v, false},
      {best_dx >= 0, h_back, false}, {best_dx <= 0, h, false},
  };
  for (const Try& t : tries) {
    if (!t.condition) continue;
    if (t.direction == reverse && !t.reversal_allowed) continue;
    const int16_t answer = hero_try(p, t.direction);
    if (answer != DIR_NONE) return answer;
  }
  return DIR_NONE;
}

}  // namespace

int16_t steer_hero(Program& p, int16_t input, int16_t player_count) {
  if (player_count == 0) return autopilot(p);
  return player_steering(p, input);
}

}  // namespace vormix
