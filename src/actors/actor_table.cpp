// The actor reset: every actor back at its start place in its start pictures.
#include "actors/actor_table.h"

#include "data/tables.h"

namespace vormix {

void reset_actors(Program& p, int16_t player_count) {
  ActorTable& a = p.actors;
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    a.speed[i] = 1;
    a.face_colour[i] = 15;
    a.body_colour[i] = data::actor_colours[i];
    a.pos[i] = data::start_pos[i];
    a.shift[i] = 0;
    a.move_dir[i] = DIR_UP;
    a.heading[i] = data::start_dir[i];
    a.face_frames[i] = data::monster_eyes_frames.data();
    a.body_frame[i] = &data::monster_body_frames[0];
    a.target_col[i] = PEN_EXIT_COL;
    a.target_row[i] = PEN_EXIT_ROW;
    a.mode[i] = MODE_PEN;
  }
  // The demonstration game sets off to the left every other time, so it does not always play
  // the same way.
  const int16_t start = player_count == 0 && (p.game.frame_counter & 1) != 0 ? DIR_LEFT : DIR_RIGHT;
  a.move_dir[HERO] = start;
  a.wanted_dir = start;
  a.face_colour[HERO] = 14;
  a.face_frames[HERO] = data::hero_open_frames.data();
  a.body_frame[HERO] = nullptr;
  p.game.pill_timer = 0;
}

}  // namespace vormix
