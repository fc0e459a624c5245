// PNG files of the picture on display.
#pragma once
#include <string>

#include "platform/ega.h"

namespace vormix::frontend {

// 320 x 200 RGB of the shown page through the palette, enlarged `scale` times; false on failure.
bool write_screen_png(const platform::Ega& ega, const std::string& path, int scale = 1);
bool write_rgb_png(const std::string& path, const unsigned char* rgb, int width, int height);

}  // namespace vormix::frontend
