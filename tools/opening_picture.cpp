// Lays out the picture a game opens with: the status-line icons,
// the maze, the dots and pills, the five actors at their start places, one rendered frame. Writes
// the page on screen as a PNG and an enlarged copy.
//   opening_picture [PNG [ENLARGED_PNG [SCALE]]]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "actors/actor_table.h"
#include "common/png_writer.h"
#include "display/drawing.h"
#include "display/maze_picture.h"
#include "display/render.h"
#include "platform/machine.h"

using namespace vormix;

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "opening.png";
  const std::string enlarged = argc > 2 ? argv[2] : "opening_3x.png";
  const int scale = argc > 3 ? std::atoi(argv[3]) : 3;

  auto p = std::make_unique<Program>();
  platform::machine_reset(p->machine);
  enter_graphics_mode(*p);
  draw_icon(*p, 9, 35, 14, 14);
  draw_icon(*p, 9, 37, 14, 14);
  draw_icon(*p, 1, 0, data::fruit_colours[0][0], data::fruit_colours[0][1]);
  draw_maze(*p);
  draw_dots_and_pills(*p, 0);
  reset_actors(*p, 1);
  render_frame(*p, 1);

  for (const auto& [file, factor] : {std::pair{path, 1}, std::pair{enlarged, scale}})
    if (!frontend::write_screen_png(p->machine.ega, file, factor)) {
      std::fprintf(stderr, "opening_picture: cannot write %s\n", file.c_str());
      return 1;
    }
  return 0;
}
