/*
 * Renders the EGA picture to RGB, resizes it to the shot's dimensions, encodes it as PNG and
 * stores it in the drive folder under the first free number.
 */
#include "sdl/screenshot.h"

#include <cstdio>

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
    // Multiplying before dividing keeps the fraction until the end; rounding down then keeps the
    // last shot row inside the picture.
    const unsigned char* src = &picture[static_cast<size_t>(y * SCREEN_HEIGHT / SHOT_HEIGHT) * SCREEN_WIDTH * 3];
    unsigned char* dst = &out[static_cast<size_t>(y) * SHOT_WIDTH * 3];
    for (int x = 0; x < SHOT_WIDTH; ++x)
      for (int c = 0; c < 3; ++c) dst[x * 3 + c] = src[(x * SCREEN_WIDTH / SHOT_WIDTH) * 3 + c];
  }
  return out;
}

std::string write_screenshot(const platform::Ega& ega, DosDrive& folder, std::string& error) {
  const std::vector<unsigned char> rgb = screenshot_rgb(ega);
  const std::string png = rgb_png(rgb.data(), SHOT_WIDTH, SHOT_HEIGHT);
  // Counting starts at 1 on every call, so a gap left by a deleted shot is filled first. Stopping
  // at 9999 keeps the name at eight characters plus extension, as in SHOT0001.PNG.
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "SHOT%04d.PNG", n);
    std::string why;
    switch (create_in_drive(folder, name, png, why)) {
      case NewFile::made: return utf8_path(host_path(folder.path) / name);
      case NewFile::exists: continue;  // a file, a link or anything else: never written through
      // Only a taken name moves on to the next number; this ends the search with an empty path.
      case NewFile::failed: error = "cannot write " + utf8_path(host_path(folder.path) / name) + " (" + why + ")"; return {};
    }
  }
  error = "no free screenshot name in " + folder.path;
  return {};
}

}  // namespace vormix::frontend
