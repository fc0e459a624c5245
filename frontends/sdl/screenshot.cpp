#include "sdl/screenshot.h"

#include <cstdio>
#include <filesystem>

#include "common/os.h"
#include "common/png_writer.h"

namespace vormix::frontend {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

std::vector<unsigned char> screenshot_rgb(const platform::Ega& ega) {
  std::vector<unsigned char> picture(SCREEN_WIDTH * SCREEN_HEIGHT * 3);
  platform::ega_render_rgb(ega, picture.data());
  std::vector<unsigned char> out(static_cast<size_t>(SHOT_WIDTH) * SHOT_HEIGHT * 3);
  for (int y = 0; y < SHOT_HEIGHT; ++y) {
    const unsigned char* src = &picture[static_cast<size_t>(y * SCREEN_HEIGHT / SHOT_HEIGHT) * SCREEN_WIDTH * 3];
    unsigned char* dst = &out[static_cast<size_t>(y) * SHOT_WIDTH * 3];
    for (int x = 0; x < SHOT_WIDTH; ++x)
      for (int c = 0; c < 3; ++c) dst[x * 3 + c] = src[(x * SCREEN_WIDTH / SHOT_WIDTH) * 3 + c];
  }
  return out;
}

std::string write_screenshot(const platform::Ega& ega, const std::string& dir, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04d.PNG", n);
    const fs::path path = host_path(dir) / name;
    if (fs::exists(path, ec)) continue;
    const std::vector<unsigned char> rgb = screenshot_rgb(ega);
    if (!write_rgb_png(utf8_path(path), rgb.data(), SHOT_WIDTH, SHOT_HEIGHT)) {
      error = "cannot write " + utf8_path(path);
      return {};
    }
    return utf8_path(path);
  }
  error = "no free screenshot name in " + dir;
  return {};
}

}  // namespace vormix::frontend
