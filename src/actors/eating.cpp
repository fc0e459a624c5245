// The dot eater: the current player's background page is the record of what is left to eat.
#include "actors/eating.h"

#include "display/drawing.h"
#include "platform/ega.h"
#include "shell/timer.h"

namespace vormix {

int16_t eat_at_hero(Program& p) {
  GameState& g = p.game;
  const uint16_t pos = static_cast<uint16_t>(p.actors.pos[HERO]);
  // Row 7 of the hero's block, pixels 4..7: the dot's and the pill's middle, read in plane 3.
  const uint8_t bits = platform::ega_read(p.machine.ega, g.background_page, static_cast<uint16_t>(pos + 280));
  if ((bits & 0x0F) == 0) return 0;
  // The bonus fruit's picture would read as a dot.
  if (pos == FRUIT_SPOT) return 0;

  g.dots_left = w16(g.dots_left - 1);
  paint_mask(p, 0, data::pill_mask, pos, g.background_page);
  paint_mask(p, 0, data::pill_mask, pos, g.drawing_page);
  if (tune_finished(p)) start_tune(p, data::TUNE_DOT);

  for (size_t k = 0; k < data::PILL_SPOTS.size(); ++k) {
    if (pos == data::PILL_SPOTS[k]) {
      g.pill_flags = static_cast<int16_t>(g.pill_flags & ~(1 << k));
      g.score = w16(g.score + 5);
      return 1;
    }
  }
  g.score = w16(g.score + 1);
  return -1;
}

}  // namespace vormix
