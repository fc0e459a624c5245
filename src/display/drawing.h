// The game's drawing primitives on the EGA.
#pragma once
#include <cstdint>

#include "platform/ega.h"
#include "program.h"

namespace vormix {

// Port 0x3CE word: register index low, value high. Inline: every painted byte goes through it.
inline void gc_write(Program& p, uint8_t index, uint8_t value) {
  platform::ega_out_gc(p.machine.ega, static_cast<uint16_t>(index | value << 8));
}
void enter_graphics_mode(Program& p);
void leave_graphics_mode(Program& p);
// Paints the mask's 1-bits in `colour` at `offset` of the page at `segment`.
void paint_mask(Program& p, uint8_t colour, const data::Mask16& mask, uint16_t offset, uint16_t segment);
// Copies 16 rows of 2 bytes (3 when `actor`'s shift is non-zero) from background_page to the
// page at `segment`. The caller brackets it with Graphics Mode 1 and 0.
void restore_block(Program& p, int actor, uint16_t offset, uint16_t segment);
void set_palette_register(Program& p, uint8_t reg, uint8_t value);
// Around BIOS text calls: Bit Mask 0xFF and Enable Set/Reset 0, then Enable Set/Reset 0x0F.
void text_bracket_begin(Program& p);
void text_bracket_end(Program& p);
// Shows the drawing page, swaps drawing_page and waits for a fresh retrace.
void flip_page(Program& p);
inline uint16_t shown_page(const Program& p) { return static_cast<uint16_t>(p.game.drawing_page ^ 0x200); }

}  // namespace vormix
