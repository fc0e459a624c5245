// Writes the whole 8 x 8 font as an enlarged PNG: the 256 characters in a 16 x 16 grid on a
// grey cell background (blank cells are characters without a glyph), then lines of sample text
// painted through the video BIOS calls as the game paints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/png_writer.h"
#include "platform/ega.h"
#include "platform/font.h"

using namespace vormix::platform;

namespace {

constexpr int CELL = 10;  // 8 pixels of glyph and a 2-pixel gap

struct Image {
  int width, height;
  std::vector<unsigned char> rgb;
  void put(int x, int y, uint32_t colour) {
    unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    p[0] = static_cast<unsigned char>(colour >> 16);
    p[1] = static_cast<unsigned char>(colour >> 8);
    p[2] = static_cast<unsigned char>(colour);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "font_sheet.png";
  const int scale = argc > 2 ? std::atoi(argv[2]) : 4;

  auto ega = std::make_unique<Ega>();
  bios_set_video_mode(*ega, 0x0D);
  const char* samples[] = {"\"VORMIX MAN\"  HIGH SCORE", "000050 PLAYER 1  FREE MAN",
                           "PRESS Q - QUIT; 100% (a,b)", "the quick brown fox jumps!",
                           "over lazy dogs? {[<=>]} @#&", "\xC9\xCD\xCD\xBB \xFE\xFE\xFE\xFE",
                           "\xBA  \xBA 'TIS: 1+2=3, 4*5/6", "\xC8\xCD\xCD\xBC ~_^`|\\$"};
  const int sample_rows = static_cast<int>(std::size(samples));
  for (int i = 0; i < sample_rows; ++i)
    bios_write_string(*ega, samples[i], static_cast<uint16_t>(std::strlen(samples[i])),
                      static_cast<uint8_t>(i), 1, 0, i % 2 ? 10 : 14);

  const int grid = 16 * CELL;
  const int width = SCREEN_WIDTH;
  Image img{width * scale, (grid + 8 * sample_rows + 4) * scale, {}};
  img.rgb.assign(static_cast<size_t>(img.width) * img.height * 3, 0);
  auto fill = [&](int x, int y, uint32_t colour) {
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx) img.put(x * scale + dx, y * scale + dy, colour);
  };
  for (int ch = 0; ch < 256; ++ch) {
    const uint8_t* glyph = font_glyph(static_cast<uint8_t>(ch));
    const int x0 = (ch % 16) * CELL + 1, y0 = (ch / 16) * CELL + 1;
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) fill(x0 + c, y0 + r, (glyph[r] & (0x80 >> c)) ? 0xFFFFFF : 0x303040);
  }
  for (int y = 0; y < 8 * sample_rows; ++y)
    for (int x = 0; x < width; ++x)
      fill(x, grid + 4 + y, palette_value_rgb(ega->palette[ega_pixel(*ega, 0, x, y)]));

  if (!vormix::frontend::write_rgb_png(path, img.rgb.data(), img.width, img.height)) {
    std::fprintf(stderr, "font_sheet: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
