// PNG files of the picture on display.
#pragma once
#include <string>

#include "platform/ega.h"

namespace vormix::frontend {

// The bytes of a PNG of `width` x `height` RGB triples; empty on failure.
std::string rgb_png(const unsigned char* rgb, int width, int height);
// 320 x 200 RGB of the shown page through the palette, enlarged `scale` times, as a PNG.
std::string screen_png(const platform::Ega& ega, int scale = 1);

// The same written to `path` as it is (for the developer tools); false on failure.
bool write_screen_png(const platform::Ega& ega, const std::string& path, int scale = 1);
bool write_rgb_png(const std::string& path, const unsigned char* rgb, int width, int height);

}  // namespace vormix::frontend
