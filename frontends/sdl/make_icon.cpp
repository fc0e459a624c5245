// Writes the program's icon as a PNG: vormix_make_icon FILE.
#include <png.h>

#include <cstdio>
#include <vector>

#include "sdl/hero_icon.h"

int main(int argc, char** argv) {
  using namespace vormix::frontend;
  if (argc != 2) {
    std::fprintf(stderr, "usage: vormix_make_icon FILE\n");
    return 2;
  }
  const int side = ICON_SIZE * ICON_SCALE_FILE;
  const std::vector<uint32_t> argb = hero_icon_argb(ICON_SCALE_FILE);
  std::vector<png_byte> rgba;
  rgba.reserve(argb.size() * 4);
  // Each pixel holds alpha in its top byte, then red, green and blue. The shifts put out red,
  // green, blue, alpha, the byte order of PNG_FORMAT_RGBA: 0x80112233 becomes 11 22 33 80.
  for (uint32_t p : argb)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<png_byte>(p >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  // The stride is one row of four-byte pixels; zero means the write failed.
  if (png_image_write_to_file(&image, argv[1], 0, rgba.data(), side * 4, nullptr) == 0) {
    std::fprintf(stderr, "vormix_make_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
