// The drawing primitives, written through the Graphics Controller exactly as on the card: colour
// painting with Set/Reset and the Bit Mask over read-and-write cycles, erasing with write-mode-1
// latch copies. Every routine leaves the standing register values as it found them.
#include "display/drawing.h"

#include "platform/ega.h"
#include "platform/machine.h"

namespace vormix {

using namespace platform;

void enter_graphics_mode(Program& p) {
  machine_set_video_mode(p.machine, 0x0D);
  gc_write(p, GC_GRAPHICS_MODE, 0);
  gc_write(p, GC_READ_MAP_SELECT, 3);
  gc_write(p, GC_ENABLE_SET_RESET, 0x0F);
  gc_write(p, GC_DATA_ROTATE, 0);
  p.game.drawing_page = PAGE_0;
}

void leave_graphics_mode(Program& p) {
  gc_write(p, GC_SET_RESET, 0);
  gc_write(p, GC_ENABLE_SET_RESET, 0);
  gc_write(p, GC_DATA_ROTATE, 0);
  gc_write(p, GC_BIT_MASK, 0xFF);
  machine_set_video_mode(p.machine, 0x03);
}

// Row by row, the mask's left byte and then its right one, each through the Bit Mask.
void paint_mask(Program& p, uint8_t colour, const data::Mask16& mask, uint16_t offset, uint16_t segment) {
  gc_write(p, GC_SET_RESET, colour);
  ega_paint_sprite(p.machine.ega, segment, offset, mask.bytes.data(), 16, 0);
}

void restore_block(Program& p, int actor, uint16_t offset, uint16_t segment) {
  const int width = (actor != NO_ACTOR && p.actors.shift[actor] != 0) ? 3 : 2;
  ega_copy_block(p.machine.ega, p.game.background_page, segment, offset, 16, width);
}

void set_palette_register(Program& p, uint8_t reg, uint8_t value) {
  bios_set_palette_register(p.machine.ega, reg, value);
}

void text_bracket_begin(Program& p) {
  gc_write(p, GC_BIT_MASK, 0xFF);
  gc_write(p, GC_ENABLE_SET_RESET, 0);
}

void text_bracket_end(Program& p) { gc_write(p, GC_ENABLE_SET_RESET, 0x0F); }

// The retrace wait itself tells the host that a page has just been shown.
void flip_page(Program& p) {
  bios_show_page(p.machine.ega, static_cast<uint8_t>((p.game.drawing_page >> 9) & 1));
  p.game.drawing_page = shown_page(p);
  machine_wait_retrace(p.machine);
}

}  // namespace vormix
