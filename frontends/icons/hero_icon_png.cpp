/*
 * Encodes the icon's pixels as an RGBA PNG in memory, through libpng's simplified API.
 */
#include "icons/hero_icon_png.h"

#include <png.h>

#include <cstdint>

#include "icons/hero_icon.h"

namespace vormix::frontend {

bool hero_icon_png(int scale, std::vector<unsigned char>& out) {
  const int side = ICON_SIZE * scale;
  const std::vector<uint32_t> argb = hero_icon_argb(scale);
  std::vector<png_byte> rgba;
  rgba.reserve(argb.size() * 4);
  // The shifts pick red, green, blue, then alpha, whatever the host's byte order: 0xFFFFFF55
  // becomes FF FF 55 FF.
  for (uint32_t p : argb)
    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<png_byte>(p >> shift));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call fills the buffer.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), side * 4, nullptr) == 0) return false;
  out.resize(size);
  return png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), side * 4, nullptr) != 0;
}

}  // namespace vormix::frontend
