#include "sdl/picture_layout.h"

#include <algorithm>

#include "platform/ega.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// The width of a 4:3 picture `height` lines high, to the nearest pixel; never narrower than the
// picture's columns, which would drop some of them (one line a line: 320 x 200 as drawn).
int four_by_three_width(int height) { return std::max(SCREEN_WIDTH, (4 * height + 1) / 3); }

}  // namespace

PictureShape picture_shape(bool square_pixels) {
  return square_pixels ? PictureShape{SCREEN_WIDTH, SCREEN_HEIGHT} : PictureShape{SCREEN_WIDTH, SCREEN_WIDTH * 3 / 4};
}

Rect picture_rect(int out_w, int out_h, bool square_pixels, bool integer_scale) {
  Rect r;
  if (out_w <= 0 || out_h <= 0) return r;
  if (integer_scale) {
    const auto width = [&](int n) { return square_pixels ? n * SCREEN_WIDTH : four_by_three_width(n * SCREEN_HEIGHT); };
    int n = 1;
    while (width(n + 1) <= out_w && (n + 1) * SCREEN_HEIGHT <= out_h) ++n;
    r.w = width(n);
    r.h = n * SCREEN_HEIGHT;
  } else {
    const PictureShape s = picture_shape(square_pixels);
    // Width-limited unless the window is relatively wider than the picture.
    if (static_cast<long long>(out_w) * s.height <= static_cast<long long>(out_h) * s.width) {
      r.w = out_w;
      r.h = static_cast<int>((static_cast<long long>(out_w) * s.height + s.width / 2) / s.width);
    } else {
      r.h = out_h;
      r.w = static_cast<int>((static_cast<long long>(out_h) * s.width + s.height / 2) / s.height);
    }
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

int largest_scale(bool square_pixels, int usable_w, int usable_h) {
  const PictureShape s = picture_shape(square_pixels);
  return std::max(1, std::min(usable_w / s.width, usable_h / s.height));
}

void window_size(int scale, bool square_pixels, int usable_w, int usable_h, int& w, int& h) {
  const PictureShape s = picture_shape(square_pixels);
  if (scale <= 0) scale = largest_scale(square_pixels, usable_w, usable_h);
  w = s.width * scale;
  h = s.height * scale;
}

}  // namespace vormix::frontend
