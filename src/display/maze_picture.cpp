// The maze picture in all four pages, the dots and pills of a level, and the copy of the spots
// in which two players' pictures differ.
#include "display/maze_picture.h"

#include "display/drawing.h"
#include "platform/ega.h"
#include "shell/timer.h"

namespace vormix {

using namespace platform;

namespace {

constexpr int DOT_ENTRIES = 237;

// Needs write mode 0 and Enable Set/Reset 0x0F. Clear bits of a tile keep the pixels already
// there, so the edge layer leaves the fill standing.
void paint_tile_layer(Program& p, const std::array<data::TileLayer, 36>& layer, uint8_t colour, uint16_t segment) {
  gc_write(p, GC_SET_RESET, colour);
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 40; ++j) {
      const data::TileLayer& tile = layer[data::tile_map[i][j]];
      for (int k = 0; k < 8; ++k) {
        gc_write(p, GC_BIT_MASK, tile[k]);
        ega_read_write(p.machine.ega, segment, static_cast<uint16_t>(320 * i + j + 40 * k), 0);
      }
    }
}

}  // namespace

void draw_maze(Program& p) {
  for (uint16_t segment : {PAGE_0, PAGE_1, PAGE_2, PAGE_3}) {
    paint_tile_layer(p, data::wall_fill_tiles, 1, segment);
    paint_tile_layer(p, data::wall_edge_tiles, 15, segment);
  }
}

void draw_dots_and_pills(Program& p, int16_t start_tune_flag) {
  if (start_tune_flag != 0) start_tune(p, data::TUNE_LEVEL_START);
  // Bit n stands for PILL_SPOTS[n]; render_frame blinks the pills whose bits are set.
  p.game.pill_flags = 0x0F;
  // The background page needs the dots too: restore_block copies from it and would otherwise wipe
  // them wherever an actor passes.
  for (uint16_t segment : {PAGE_0, PAGE_1, p.game.background_page}) {
    for (uint16_t spot : data::PILL_SPOTS) paint_mask(p, 14, data::pill_mask, spot, segment);
    for (int i = 0; i < DOT_ENTRIES; ++i) paint_mask(p, 14, data::dot_mask, data::spot_list[i], segment);
  }
}

void repaint_spots(Program& p) {
  gc_write(p, GC_GRAPHICS_MODE, 1);
  for (uint16_t segment : {PAGE_0, PAGE_1})
    for (uint16_t spot : data::spot_list) restore_block(p, NO_ACTOR, spot, segment);
  gc_write(p, GC_GRAPHICS_MODE, 0);
}

}  // namespace vormix
