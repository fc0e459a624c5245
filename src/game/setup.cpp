// Setting up a game, a level and a life; each ends by calling the next.
#include "game/setup.h"

#include "actors/actor_table.h"
#include "display/effects.h"
#include "display/maze_picture.h"
#include "display/render.h"
#include "shell/input.h"
#include "shell/random.h"

namespace vormix {
namespace {

// Dots and pills to be eaten before the next fruit shows: 60..120.
void draw_fruit_icon(Program& p, int16_t kind) {
  const auto& colours = data::fruit_colours[kind - 1];
  draw_icon(p, kind, static_cast<uint16_t>(2 * (kind - 1)), colours[0], colours[1]);
}

// The men in reserve, from the left, the last at column 37.
void draw_spare_life_icons(Program& p, int16_t lives) {
  for (int16_t spare = w16(lives - 1); spare >= 1; --spare)
    draw_icon(p, 9, static_cast<uint16_t>(39 - 2 * spare), 14, 14);
}

}  // namespace

int16_t fruit_distance(Program& p) { return w16(60 + random_scaled(p, 60)); }

void new_game(Program& p, int16_t player_count) {
  GameState& g = p.game;
  p.loop.player_count = player_count;
  const bool real_game = player_count == 1 || player_count == 2;
  // A practice start: the level and the men the frontend asked for, and the fruit up to that
  // level's shown.
  const bool practice = player_count == 1 && p.practice_level > 0;
  const int16_t lives = practice ? p.practice_lives : START_LIVES;
  for (PlayerRecord& r : g.player_records) {
    r.fruit_kind = 1;
    r.level = 1;
    r.fruit_trigger = w16(DOTS_PER_LEVEL - fruit_distance(p));
    r.fruit_timer = 0;
    r.lives = lives;
    // The demonstration game keeps the last real game's scores for the title.
    if (real_game) r.score = 0;
    r.dots_left = DOTS_PER_LEVEL;
    r.pill_flags = 15;
  }
  // new_level raises it: the demonstration game replays the level the last game reached.
  g.level = practice ? w16(p.practice_level - 1) : real_game ? int16_t{0} : w16(g.level - 1);
  g.score = 0;
  g.lives = lives;

  g.background_page = PAGE_3;
  if (real_game) {
    for (int16_t k = 1; k <= (practice ? p.practice_level : 1) && k <= 8; ++k) draw_fruit_icon(p, k);
  } else {
    for (int16_t k = 1; k <= g.level && k <= 8; ++k) draw_fruit_icon(p, k);
  }
  draw_spare_life_icons(p, lives);
  g.background_page = PAGE_2;
  draw_spare_life_icons(p, lives);

  g.current_player = 0;
  draw_maze(p);
  new_level(p, player_count);
}

void new_level(Program& p, int16_t player_count) {
  GameState& g = p.game;
  draw_dots_and_pills(p, 1);
  g.dots_left = DOTS_PER_LEVEL;
  g.fruit_trigger = w16(g.dots_left - fruit_distance(p));
  g.fruit_timer = 0;
  g.level = w16(g.level + 1);
  g.fruit_kind = g.level <= 8 ? g.level : static_cast<int16_t>(1 + random_draw(p) % 8);
  draw_fruit_icon(p, g.fruit_kind);
  new_life(p, player_count);
}

void new_life(Program& p, int16_t player_count) {
  reset_actors(p, player_count);
  if (player_count == 2 && p.game.current_player == 0 && p.game.level == 1) draw_text(p, "PLAYER 1", 8, 0, 16, 15);
  render_frame(p, 0);
  wait_ticks_trim(p, 36);
  draw_text(p, "        ", 8, 0, 16, 15);
}

}  // namespace vormix
