// Writes enlarged PNG sheets of the game's pictures for looking at them: every sprite frame set,
// the monsters as the renderer layers them, the icons, the points pop-ups, the wall tiles and
// the whole maze with its dots and pills.
//   art_sheet DIR
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "data/tables.h"
#include "common/png_writer.h"

namespace {

using vormix::data::Frame;
using vormix::data::Mask16;

struct Rgb {
  uint8_t r, g, b;
};

constexpr std::array<Rgb, 16> EGA_COLOURS = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};
constexpr Rgb GUTTER = {0x30, 0x30, 0x30};

// A picture in picture pixels, each written out as a scale x scale square.
struct Canvas {
  int width;
  int height;
  std::vector<Rgb> pixels;

  Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  void fill(int x0, int y0, int w, int h, Rgb c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y, c);
  }
  void paint(const Mask16& m, int x0, int y0, int colour) {
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c)
        if (m.row(r) & (0x8000 >> c)) set(x0 + c, y0 + r, EGA_COLOURS[colour]);
  }
  void paint_row(uint16_t bits, int x0, int y, int colour) {
    for (int c = 0; c < 16; ++c)
      if (bits & (0x8000 >> c)) set(x0 + c, y, EGA_COLOURS[colour]);
  }
  void paint_tile(const std::array<uint8_t, 8>& layer, int x0, int y0, int colour) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (layer[r] & (0x80 >> c)) set(x0 + c, y0 + r, EGA_COLOURS[colour]);
  }

  bool save(const std::string& path, int scale) const {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * scale * height * scale * 3);
    size_t i = 0;
    for (int y = 0; y < height * scale; ++y)
      for (int x = 0; x < width * scale; ++x) {
        const Rgb& p = pixels[static_cast<size_t>(y / scale) * width + x / scale];
        rgb[i++] = p.r;
        rgb[i++] = p.g;
        rgb[i++] = p.b;
      }
    const bool ok = vormix::frontend::write_rgb_png(path, rgb.data(), width * scale, height * scale);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
  }
};

constexpr int CELL = 16;
constexpr int GAP = 2;
constexpr int SPRITE_SCALE = 8;

// Black 16 x 16 cells on a grey ground, `cells` across and `rows` down.
Canvas cell_row(int cells, int rows = 1) {
  Canvas c(GAP + cells * (CELL + GAP), GAP + rows * (CELL + GAP), GUTTER);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cells; ++k) c.fill(GAP + k * (CELL + GAP), GAP + r * (CELL + GAP), CELL, CELL, EGA_COLOURS[0]);
  return c;
}
int cell_x(int k) { return GAP + k * (CELL + GAP); }

bool frame_set_sheet(const std::string& dir, const char* name, std::span<const Frame> frames, int colour) {
  Canvas c = cell_row(static_cast<int>(frames.size()));
  for (size_t k = 0; k < frames.size(); ++k) c.paint(frames[k], cell_x(static_cast<int>(k)), GAP, colour);
  return c.save(dir + "/" + name + ".png", SPRITE_SCALE);
}

// The monsters layered as the renderer does: the pupil pattern in black, the face in white, the
// body in the monster's colour; one row per monster, four directions and the two skirt phases,
// then a row of frightened monsters (normal and flashing) and eaten ones (eyes only).
bool monsters_sheet(const std::string& dir) {
  using namespace vormix::data;
  Canvas c = cell_row(8, 5);
  for (int m = 0; m < 4; ++m) {
    const int y = GAP + m * (CELL + GAP);
    for (int k = 0; k < 8; ++k) {
      const int x = cell_x(k);
      c.paint_row(PUPIL_PATTERN, x, y + 6, 0);
      c.paint_row(PUPIL_PATTERN, x, y + 7, 0);
      c.paint(monster_eyes_frames[k % 4], x, y, 15);
      c.paint(monster_body_frames[k / 4], x, y, actor_colours[m]);
    }
  }
  const int y = GAP + 4 * (CELL + GAP);
  for (int k = 0; k < 4; ++k) {
    const bool flashing = k >= 2;
    c.paint(frightened_face_frames[k], cell_x(k), y, flashing ? 9 : 15);
    c.paint(monster_body_frames[2 + k % 2], cell_x(k), y, flashing ? 15 : 9);
    c.paint_row(PUPIL_PATTERN, cell_x(4 + k), y + 6, 0);
    c.paint_row(PUPIL_PATTERN, cell_x(4 + k), y + 7, 0);
    c.paint(monster_eyes_frames[k], cell_x(4 + k), y, 15);
  }
  return c.save(dir + "/monsters.png", SPRITE_SCALE);
}

bool icons_sheet(const std::string& dir) {
  using namespace vormix::data;
  Canvas c = cell_row(9);
  for (int k = 0; k < 9; ++k) {
    const std::array<uint8_t, 2> colours = k < 8 ? fruit_colours[k] : std::array<uint8_t, 2>{14, 14};
    c.paint(icon_sprites[k].layer1, cell_x(k), GAP, colours[0]);
    c.paint(icon_sprites[k].layer2, cell_x(k), GAP, colours[1]);
  }
  return c.save(dir + "/icons.png", SPRITE_SCALE);
}

// The 36 tiles in three rows of twelve, each with a grey frame around it.
bool tiles_sheet(const std::string& dir) {
  using namespace vormix::data;
  constexpr int PER_ROW = 12;
  constexpr int PITCH = 8 + 1;
  Canvas c(1 + PER_ROW * PITCH, 1 + 3 * PITCH, GUTTER);
  for (int t = 0; t < 36; ++t) {
    const int x = 1 + (t % PER_ROW) * PITCH;
    const int y = 1 + (t / PER_ROW) * PITCH;
    c.fill(x, y, 8, 8, EGA_COLOURS[0]);
    c.paint_tile(wall_fill_tiles[t], x, y, 1);
    c.paint_tile(wall_edge_tiles[t], x, y, 15);
  }
  return c.save(dir + "/wall_tiles.png", 12);
}

// The screen after the maze, the dots and the pills are drawn: tile_map in its two layers, the
// pills and the dots of spot_list in yellow.
bool maze_sheet(const std::string& dir) {
  using namespace vormix::data;
  Canvas c(320, 200, EGA_COLOURS[0]);
  for (int i = 0; i < 25; ++i)
    for (int j = 0; j < 40; ++j) {
      c.paint_tile(wall_fill_tiles[tile_map[i][j]], 8 * j, 8 * i, 1);
      c.paint_tile(wall_edge_tiles[tile_map[i][j]], 8 * j, 8 * i, 15);
    }
  const auto at = [](uint16_t offset, int& x, int& y) {
    x = offset % 40 * 8;
    y = offset / 40;
  };
  int x = 0;
  int y = 0;
  for (uint16_t pill : PILL_SPOTS) {
    at(pill, x, y);
    c.paint(pill_mask, x, y, 14);
  }
  for (int k = 0; k < 237; ++k) {
    at(spot_list[k], x, y);
    c.paint(dot_mask, x, y, 14);
  }
  return c.save(dir + "/maze.png", 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  using namespace vormix::data;
  bool ok = true;
  ok &= frame_set_sheet(dir, "hero_open_frames", hero_open_frames, 14);
  ok &= frame_set_sheet(dir, "hero_shut_frames", hero_shut_frames, 14);
  ok &= frame_set_sheet(dir, "monster_body_frames", monster_body_frames, 4);
  ok &= frame_set_sheet(dir, "frightened_face_frames", frightened_face_frames, 15);
  ok &= frame_set_sheet(dir, "monster_eyes_frames", monster_eyes_frames, 15);
  ok &= frame_set_sheet(dir, "points_masks", points_masks, 15);
  ok &= monsters_sheet(dir);
  ok &= icons_sheet(dir);
  ok &= tiles_sheet(dir);
  ok &= maze_sheet(dir);
  return ok ? 0 : 1;
}
