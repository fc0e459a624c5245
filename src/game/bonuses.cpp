// The bonus fruit, the extra lives, passing the high score, and the message that blinks in place
// of the score afterwards.
#include "game/bonuses.h"

#include <cstring>

#include "codes.h"
#include "data/tables.h"
#include "display/effects.h"
#include "display/render.h"
#include "game/setup.h"
#include "shell/random.h"
#include "shell/timer.h"

namespace vormix {
namespace {

constexpr const char* BLANKS = "          ";
constexpr int MESSAGE_ROW = 0;
constexpr int MESSAGE_COLUMN = 16;
constexpr int YUM_COLUMN = 15;
constexpr int YUM_LENGTH = 10;
constexpr int TEXT_COLOUR = 15;
constexpr int16_t MESSAGE_FRAMES = 256;
constexpr int16_t LIFE_ICON = 9;

// Dots and pills to be eaten before the next fruit shows.
void paint_fruit(Program& p, bool shown) {
  const auto& colours = data::fruit_colours[static_cast<size_t>(p.game.fruit_kind - 1)];
  draw_icon(p, p.game.fruit_kind, FRUIT_SPOT, shown ? colours[0] : uint8_t{0}, shown ? colours[1] : uint8_t{0});
}

void next_fruit(Program& p) { p.game.fruit_trigger = w16(p.game.dots_left - fruit_distance(p)); }

int message_length(const Program& p) { return static_cast<int>(std::strlen(p.loop.message_text)); }

void blank_message(Program& p) {
  draw_text(p, BLANKS, message_length(p), MESSAGE_ROW, MESSAGE_COLUMN, TEXT_COLOUR);
  p.loop.message_shown = 0;
}

// A new message starts its blinking with the score showing; one still on screen is taken away
// first, or the toggles would leave it standing in place of the score until the next life.
void start_message(Program& p, const char* text) {
  PlayLoopState& l = p.loop;
  if (l.score_visible == 0) {
    blank_message(p);
    l.score_visible = 1;
  }
  l.message_text = text;
  l.message_count = MESSAGE_FRAMES;
}

bool extra_life_due(int16_t last, int16_t now) {
  return (now >= 1000 && last < 1000) || last / 5000 < now / 5000;
}

}  // namespace

void fruit_step(Program& p) {
  GameState& g = p.game;
  if (g.dots_left == g.fruit_trigger) {
    g.fruit_timer = FRUIT_LIFETIME;
    paint_fruit(p, true);
  }
  if (g.fruit_timer == 0) return;
  g.fruit_timer = w16(g.fruit_timer - 1);
  if (g.fruit_timer == 0) {
    next_fruit(p);
    paint_fruit(p, false);
  } else if (p.loop.hero_col == 14 && p.loop.hero_row == 12) {
    paint_fruit(p, false);
    draw_text(p, " YUM YUM! ", YUM_LENGTH, MESSAGE_ROW, YUM_COLUMN, TEXT_COLOUR);
    show_points(p, g.fruit_kind + 3, HERO);
    draw_text(p, BLANKS, YUM_LENGTH, MESSAGE_ROW, YUM_COLUMN, TEXT_COLOUR);
    next_fruit(p);
    g.fruit_timer = 0;
  }
}

void bonus_events(Program& p) {
  GameState& g = p.game;
  const int16_t last = p.loop.last_score;
  if (extra_life_due(last, g.score)) {
    g.lives = w16(g.lives + 1);
    start_tune(p, data::TUNE_BONUS);
    draw_icon(p, LIFE_ICON, static_cast<uint16_t>(41 - 2 * g.lives), 14, 0);
    start_message(p, "FREE MAN");
  }
  if (g.score >= g.high_score && last < g.high_score) {
    start_tune(p, data::TUNE_BONUS);
    start_message(p, "HIGH SCORE");
  }
}

void message_step(Program& p) {
  PlayLoopState& l = p.loop;
  if (l.message_count == 0) return;
  if ((l.message_count & 31) == 8) {
    l.score_visible = w16(1 - l.score_visible);
    if (l.score_visible == 0) {
      draw_text(p, l.message_text, message_length(p), MESSAGE_ROW, MESSAGE_COLUMN, TEXT_COLOUR);
      l.message_shown = 1;
    }
  }
  if (l.score_visible == 1 && l.message_shown == 1) blank_message(p);
  l.message_count = w16(l.message_count - 1);
}

}  // namespace vormix
