// The monster loop: contact with the hero, the mode machine, skipped frames, the direction
// choice, body frames and the eyes' speed, one turn per monster and frame.
#include "actors/monsters.h"

#include "actors/actor_table.h"
#include "codes.h"
#include "data/tables.h"
#include "display/effects.h"
// The one include upward: a touch by a monster that is not frightened runs the life-lost
// sequence of the play loop, as the game itself calls it from here.
#include "game/play_loop.h"
#include "maze/movement.h"
#include "shell/random.h"

namespace vormix {
namespace {

// What a turn measures before it changes anything; a caught hero does not change these.
struct TurnValues {
  int16_t mc;    // the monster's column
  int16_t mr;    // and cell row
  int16_t dcol;  // hero minus monster, for the sighting test
  int16_t drow;
  int16_t adx;  // pixel distances to the hero
  int16_t ady;
  int16_t back;  // the way back, never taken
};

int16_t abs16(int value) { return w16(value < 0 ? -value : value); }

TurnValues measure(const Program& p, int j) {
  const ActorTable& a = p.actors;
  const PlayLoopState& l = p.loop;
  TurnValues t{};
  t.mc = column_of(a.pos[j]);
  t.mr = cell_row_of(a.pos[j]);
  t.dcol = w16(l.hero_col - t.mc);
  t.drow = w16(l.hero_row - t.mr);
  t.adx = abs16(l.hero_x - (8 * t.mc + a.shift[j]));
  t.ady = abs16(l.hero_y - pixel_row_of(a.pos[j]));
  t.back = w16(a.heading[j] ^ 2);
  return t;
}

// A monster moving right looks along its column, any other along its row.
bool sights_hero(const Program& p, int j, const TurnValues& t) {
  if (p.actors.move_dir[j] == DIR_RIGHT) return t.dcol >= -1 && t.dcol <= 1;
  return t.drow >= -1 && t.drow <= 1;
}

bool at_cell(const Program& p, int j, const TurnValues& t) {
  return t.mc == p.actors.target_col[j] && t.mr == p.actors.target_row[j];
}

void set_target(Program& p, int j, int16_t col, int16_t row) {
  p.actors.target_col[j] = col;
  p.actors.target_row[j] = row;
}

void target_hero(Program& p, int j) { set_target(p, j, p.loop.hero_col, p.loop.hero_row); }

void eaten_by_hero(Program& p, int j) {
  ActorTable& a = p.actors;
  show_points(p, p.loop.monsters_eaten, j);
  p.loop.monsters_eaten = w16(p.loop.monsters_eaten + 1);
  a.face_frames[j] = data::monster_eyes_frames.data();
  a.mode[j] = MODE_EYES;
  set_target(p, j, PEN_HOME_COL, PEN_HOME_ROW);
  a.face_colour[j] = 15;
  a.body_colour[j] = data::actor_colours[j];
}

void mode_step(Program& p, int j, const TurnValues& t) {
  ActorTable& a = p.actors;
  switch (a.mode[j]) {
    case MODE_CHASE:
      if (at_cell(p, j, t)) {
        a.mode[j] = MODE_ROAM;
      } else if (sights_hero(p, j, t)) {
        target_hero(p, j);
      }
      break;
    case MODE_ROAM:
      if (sights_hero(p, j, t)) {
        a.mode[j] = MODE_CHASE;
      } else {
        const int16_t col = random_scaled(p, 40);
        const int16_t row = w16(random_scaled(p, 23) + 2);
        set_target(p, j, col, row);
      }
      break;
    case MODE_FRIGHT:
      if (t.adx <= 4 && t.ady <= 4) {
        eaten_by_hero(p, j);
        break;
      }
      if (p.game.pill_timer <= p.loop.flash_threshold) {
        // White and light blue swap layers every 16 frames.
        const int16_t k = (p.game.pill_timer & 16) != 0 ? 6 : 0;
        a.face_colour[j] = w16(15 - k);
        a.body_colour[j] = w16(9 + k);
      }
      target_hero(p, j);
      break;
    case MODE_EYES:
      if (at_cell(p, j, t)) {
        a.speed[j] = 1;
        a.mode[j] = MODE_PEN;
      }
      break;
    case MODE_PEN:
      if (w16(j * 10 + p.loop.life_start_score) > p.game.score) {
        const int16_t col = w16(random_scaled(p, 4) + 17);
        const int16_t row = w16(random_scaled(p, 6) + 10);
        set_target(p, j, col, row);
      } else {
        set_target(p, j, PEN_EXIT_COL, PEN_EXIT_ROW);
        if (at_cell(p, j, t)) {
          a.mode[j] = MODE_ROAM;
          a.speed[j] = 1;
        }
      }
      break;
    default:
      break;
  }
}

bool odd(int16_t n) { return n % 2 != 0; }

bool skips_frame(const Program& p, int j, const TurnValues& t) {
  const int16_t mode = p.actors.mode[j];
  const int16_t frame = p.game.frame_counter;
  if ((t.mr <= 4 || t.mr >= 20) && t.mc == 19 && odd(frame) && mode != MODE_EYES) return true;
  if (mode == MODE_FRIGHT && frame % 3 == 0) return true;
  if (mode == MODE_PEN && t.mc >= 22 && t.mr == 12 && odd(frame)) return true;
  const int16_t pace = w16(2 * p.game.level + 2);
  // A pace of 0 would only come from a wrapped level; it then skips nothing rather than trap.
  return mode != MODE_EYES && pace != 0 && frame % pace == 0;
}

// The first open way in the fixed order of preferences, never the way back.
int16_t choose_direction(const Program& p, int j, const TurnValues& t) {
  const ActorTable& a = p.actors;
  const int16_t tx = w16(a.target_col[j] - t.mc);
  const int16_t ty = w16(a.target_row[j] - t.mr);
  const int16_t h = w16((a.mode[j] & 2) ^ 1);
  const int16_t v = w16(a.mode[j] & 2);
  const int16_t h_back = w16(h ^ 2);
  const int16_t v_back = w16(v ^ 2);
  struct Step {
    bool applies;
    int16_t dir;
  };
  const Step steps[8] = {
      {tx < 0, h_back}, {tx > 0, h},       {ty < 0, v},       {ty > 0, v_back},
      {ty <= 0, v_back}, {ty >= 0, v},     {tx >= 0, h_back}, {tx <= 0, h},
  };
  for (const Step& s : steps) {
    if (!s.applies || s.dir == t.back) continue;
    const int16_t answer = try_direction(a.pos[j], a.shift[j], a.heading[j], s.dir);
    if (answer != DIR_NONE) return answer;
  }
  return DIR_NONE;
}

void steer(Program& p, int j, const TurnValues& t) {
  ActorTable& a = p.actors;
  if (skips_frame(p, j, t)) {
    a.move_dir[j] = DIR_NONE;
    return;
  }
  // Passing the door along the corridor, only eyes may turn in.
  if (a.pos[j] == PEN_EXIT_POS && a.heading[j] != DIR_RIGHT && a.mode[j] != MODE_EYES) {
    a.move_dir[j] = a.heading[j];
    return;
  }
  a.move_dir[j] = choose_direction(p, j, t);
}

void set_body_frame(Program& p, int j, const TurnValues& t) {
  ActorTable& a = p.actors;
  if (a.mode[j] == MODE_EYES) {
    a.body_frame[j] = nullptr;
    return;
  }
  const int k = ((t.mc + t.mr) & 1) + (a.mode[j] & 2);
  a.body_frame[j] = &data::monster_body_frames[static_cast<size_t>(k)];
}

// Eyes speed up once on even coordinates, so two-pixel steps still meet every cell boundary.
void set_eyes_speed(Program& p, int j) {
  ActorTable& a = p.actors;
  if (a.mode[j] != MODE_EYES) return;
  if (pixel_row_of(a.pos[j]) % 2 == 0 && a.shift[j] % 2 == 0) a.speed[j] = 2;
}

void monster_turn(Program& p, int j) {
  const TurnValues t = measure(p, j);
  if (p.actors.mode[j] < MODE_FRIGHT && t.adx <= 2 && t.ady <= 2) lose_life(p);
  mode_step(p, j, t);
  steer(p, j, t);
  set_body_frame(p, j, t);
  set_eyes_speed(p, j);
}

}  // namespace

void move_monsters(Program& p) {
  for (int j = 0; j < 4 && p.loop.death_this_frame == 0; ++j) monster_turn(p, j);
}

}  // namespace vormix
