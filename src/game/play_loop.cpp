// The play loop: one frame per pass, with the level-clear and life-lost sequences between
// frames and the records stored at the end.
#include "game/play_loop.h"

#include "actors/actor_table.h"
#include "actors/eating.h"
#include "actors/monsters.h"
#include "actors/steering.h"
#include "display/drawing.h"
#include "display/effects.h"
#include "display/maze_picture.h"
#include "display/render.h"
#include "game/bonuses.h"
#include "game/setup.h"
#include "shell/input.h"

namespace vormix {
namespace {

constexpr const char* BLANK_10 = "          ";

bool keep_playing(const Program& p, int16_t input, int16_t player_count) {
  if (p.game.lives == 0) return false;
  if (input == KEY_NONE) return true;
  const bool real_game = player_count == 1 || player_count == 2;
  return real_game && ((input >= DIR_UP && input <= DIR_LEFT) || input == KEY_OTHER);
}

void take_hero_values(Program& p) {
  const ActorTable& a = p.actors;
  PlayLoopState& l = p.loop;
  l.hero_col = column_of(a.pos[HERO]);
  l.hero_row = cell_row_of(a.pos[HERO]);
  l.hero_x = w16(8 * l.hero_col + a.shift[HERO]);
  l.hero_y = pixel_row_of(a.pos[HERO]);
}

// The mouth shuts on every other cell while the hero moves.
void choose_hero_picture(Program& p) {
  ActorTable& a = p.actors;
  if (((p.loop.hero_col + p.loop.hero_row) & 1) != 0 && a.move_dir[HERO] != DIR_NONE) {
    a.face_frames[HERO] = nullptr;
    a.body_frame[HERO] = &data::hero_shut_frames[0];
  } else {
    a.face_frames[HERO] = data::hero_open_frames.data();
    a.body_frame[HERO] = nullptr;
  }
}

void level_clear(Program& p) {
  GameState& g = p.game;
  PlayLoopState& l = p.loop;
  l.message_count = 0;
  l.score_visible = 1;
  render_frame(p, 0);
  l.life_start_score = g.score;
  draw_icon(p, g.fruit_kind, FRUIT_SPOT, 0, 0);
  erase_actors_shown(p);
  level_clear_flash(p);
  // The whole message place, so that a "HIGH SCORE" standing there leaves nothing behind.
  draw_text(p, BLANK_10, 10, 0, 16, 15);
  new_level(p, l.player_count);
}

void save_record(Program& p) {
  GameState& g = p.game;
  PlayerRecord& r = g.player_records[g.current_player];
  r = {g.fruit_kind, g.level, g.fruit_trigger, g.fruit_timer, g.lives, g.score, g.dots_left, g.pill_flags};
}

void load_record(Program& p) {
  GameState& g = p.game;
  const PlayerRecord& r = g.player_records[g.current_player];
  g.fruit_kind = r.fruit_kind;
  g.level = r.level;
  g.fruit_trigger = r.fruit_trigger;
  g.fruit_timer = r.fruit_timer;
  g.lives = r.lives;
  g.score = r.score;
  g.dots_left = r.dots_left;
  g.pill_flags = r.pill_flags;
}

void change_turn(Program& p) {
  GameState& g = p.game;
  PlayLoopState& l = p.loop;
  save_record(p);
  g.current_player = w16(1 - g.current_player);
  g.background_page = g.current_player == 1 ? PAGE_3 : PAGE_2;
  load_record(p);
  l.life_start_score = g.score;
  // Player 2's first turn lays out that player's dots. Level 1 with 3 lives is also reached by
  // a player 2 who has scored an extra life on level 1; only the score of 0 tells the first turn.
  if (g.level == 1 && g.current_player == 1 && g.lives == START_LIVES && g.score == 0) draw_dots_and_pills(p, 0);
  if (g.score > g.high_score) g.high_score = g.score;
  l.last_score = g.score;
  repaint_spots(p);
}

void play_frame(Program& p, int16_t input) {
  GameState& g = p.game;
  ActorTable& a = p.actors;
  PlayLoopState& l = p.loop;

  a.move_dir[HERO] = steer_hero(p, input, l.player_count);
  take_hero_values(p);

  l.eat_result = 0;
  if (a.shift[HERO] == 0 && row_aligned(a.pos[HERO])) {
    l.eat_result = eat_at_hero(p);
    if (l.eat_result == 1) power_pill_start(p);
  }
  if (g.dots_left == 0) {
    level_clear(p);
    return;
  }

  fruit_step(p);
  pill_countdown(p);
  choose_hero_picture(p);
  move_monsters(p);
  // A dot costs the hero one frame; a pill does not.
  if (l.eat_result == -1 && l.death_this_frame == 0) a.move_dir[HERO] = DIR_NONE;

  bonus_events(p);
  message_step(p);
  l.last_score = g.score;
  render_frame(p, l.score_visible);
  l.death_this_frame = 0;
}

}  // namespace

void play_loop(Program& p, int16_t player_count) {
  p.loop = PlayLoopState{};
  p.loop.player_count = player_count;
  for (;;) {
    const int16_t input = read_key(p);
    if (!keep_playing(p, input, player_count)) break;
    play_frame(p, input);
  }
  end_game_records(p);
  erase_actors_shown(p);
}

void power_pill_start(Program& p) {
  GameState& g = p.game;
  ActorTable& a = p.actors;
  g.pill_timer = w16(400 - 32 * g.level);
  p.loop.flash_threshold = w16(150 - 8 * g.level);
  for (int j = 0; j < 4; ++j) {
    if (a.mode[j] == MODE_EYES) continue;
    p.loop.monsters_eaten = 0;
    a.mode[j] = MODE_FRIGHT;
    a.face_colour[j] = 15;
    a.body_colour[j] = 9;
    a.face_frames[j] = data::frightened_face_frames.data();
  }
}

void pill_countdown(Program& p) {
  GameState& g = p.game;
  if (g.pill_timer == 0) return;
  g.pill_timer = w16(g.pill_timer - 1);
  if (g.pill_timer <= 0) power_pill_end(p);
}

void power_pill_end(Program& p) {
  ActorTable& a = p.actors;
  for (int j = 0; j < 4; ++j) {
    a.body_colour[j] = data::actor_colours[j];
    if (a.mode[j] < MODE_EYES) {
      a.face_frames[j] = data::monster_eyes_frames.data();
      a.mode[j] = MODE_CHASE;
    }
  }
}

void lose_life(Program& p) {
  GameState& g = p.game;
  PlayLoopState& l = p.loop;
  const int16_t player_count = l.player_count;
  g.lives = w16(g.lives - 1);
  death_animation(p);
  // With no life left there is no icon at column 39; the erase would wrap into the first
  // fruit icon.
  if (g.lives != 0) draw_icon(p, 9, static_cast<uint16_t>(39 - 2 * g.lives), 0, 0);
  if (g.score > g.high_score) g.high_score = g.score;
  l.life_start_score = g.score;
  if (player_count == 2 && g.player_records[1 - g.current_player].lives != 0) change_turn(p);
  draw_text(p, BLANK_10, 10, 0, 16, 15);
  if (player_count == 2 && g.lives != 0) draw_text(p, g.current_player == 0 ? "PLAYER 1" : "PLAYER 2", 8, 0, 16, 15);
  if (g.lives != 0) {
    new_life(p, player_count);
  } else {
    wait_ticks_trim(p, 18);
  }
  l.score_visible = 1;
  l.message_count = 0;
  l.death_this_frame = 1;
}

void end_game_records(Program& p) {
  GameState& g = p.game;
  if (p.loop.player_count == 2) {
    g.player_records[g.current_player].score = g.score;
  } else if (p.loop.player_count == 1) {
    g.player_records[0].score = g.score;
  }
}

}  // namespace vormix
