// Text through the video BIOS, and the effects painted straight into the page on screen while
// the game pauses: the points pop-up, the hero's death and the level-clear flash.
#include "display/effects.h"

#include "display/drawing.h"
#include "display/render.h"
#include "platform/ega.h"
#include "shell/input.h"
#include "shell/timer.h"

namespace vormix {

using namespace platform;

namespace {

constexpr uint8_t PALETTE_BLUE = 0x01;
constexpr uint8_t PALETTE_WHITE = 0x17;

void restore_shown(Program& p, int actor) {
  restore_block(p, actor, static_cast<uint16_t>(p.actors.pos[actor]), shown_page(p));
}

void paint_hero_shown(Program& p, const Frame& frame, uint8_t colour) {
  paint_mask(p, colour, frame, static_cast<uint16_t>(p.actors.pos[HERO]), shown_page(p));
}

}  // namespace

void draw_text(Program& p, const char* text, int length, int row, int column, int colour) {
  text_bracket_begin(p);
  for (uint8_t page = 0; page < 3; ++page)
    bios_write_string(p.machine.ega, text, static_cast<uint16_t>(length), static_cast<uint8_t>(row),
                      static_cast<uint8_t>(column), page, static_cast<uint8_t>(colour));
  text_bracket_end(p);
}

void show_points(Program& p, int number, int actor) {
  start_tune(p, data::TUNE_BONUS);
  gc_write(p, GC_GRAPHICS_MODE, 1);
  restore_shown(p, actor);
  restore_shown(p, HERO);
  gc_write(p, GC_GRAPHICS_MODE, 0);
  p.game.score = w16(p.game.score + data::points_values[number]);
  paint_mask(p, 15, data::points_masks[number], static_cast<uint16_t>(p.actors.pos[actor]), shown_page(p));
  wait_ticks(p, 18);
}

void death_animation(Program& p) {
  start_tune(p, data::TUNE_DEATH);
  wait_ticks(p, 10);
  erase_actors_shown(p);
  paint_hero_shown(p, data::hero_open_frames[DIR_UP], 14);
  wait_ticks(p, 3);
  paint_hero_shown(p, data::hero_open_frames[DIR_UP], 0);
  for (int k = 0; k < 4; ++k) {
    paint_hero_shown(p, data::hero_shut_frames[k], 0);
    paint_hero_shown(p, data::hero_shut_frames[k + 1], 14);
    wait_ticks(p, 3);
  }
  wait_ticks(p, 10);
  gc_write(p, GC_GRAPHICS_MODE, 1);
  restore_shown(p, HERO);
  gc_write(p, GC_GRAPHICS_MODE, 0);
}

void level_clear_flash(Program& p) {
  // The maze's blue fill shows white and its white edges blue, four times.
  for (int i = 0; i < 4; ++i) {
    set_palette_register(p, 1, PALETTE_WHITE);
    set_palette_register(p, 15, PALETTE_BLUE);
    wait_ticks_trim(p, 5);
    set_palette_register(p, 15, PALETTE_WHITE);
    set_palette_register(p, 1, PALETTE_BLUE);
    wait_ticks_trim(p, 5);
  }
}

}  // namespace vormix
