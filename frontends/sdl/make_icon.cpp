// Writes the program's icon as a PNG, each sprite pixel SCALE pixels square:
// vormix_make_icon SCALE FILE.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sdl/hero_icon.h"

int main(int argc, char** argv) {
  using namespace vormix::frontend;
  const int scale = argc == 3 ? std::atoi(argv[1]) : 0;
  if (scale < 1 || scale > 64) {
    std::fprintf(stderr, "usage: vormix_make_icon SCALE FILE (SCALE 1..64)\n");
    return 2;
  }
  const int side = ICON_SIZE * scale;
  const std::vector<uint32_t> argb = hero_icon_argb(scale);
  std::vector<png_byte> rgba;
  rgba.reserve(argb.size() * 4);
  for (uint32_t p : argb)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<png_byte>(p >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, argv[2], 0, rgba.data(), side * 4, nullptr) == 0) {
    std::fprintf(stderr, "vormix_make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
