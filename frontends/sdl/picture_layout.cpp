#include "sdl/picture_layout.h"

#include <algorithm>

#include "platform/ega.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// Height of one source pixel k output pixels wide on a 4:3 screen: 1.2 k, rounded.
int tall_pixel(int k) { return (12 * k + 5) / 10; }

}  // namespace

PictureShape picture_shape(bool square_pixels) {
  return square_pixels ? PictureShape{SCREEN_WIDTH, SCREEN_HEIGHT} : PictureShape{SCREEN_WIDTH, SCREEN_WIDTH * 3 / 4};
}

Rect picture_rect(int out_w, int out_h, bool square_pixels, bool integer_scale) {
  Rect r;
  if (out_w <= 0 || out_h <= 0) return r;
  if (integer_scale) {
    int k = 1;
    const auto fits = [&](int n) {
      const int ph = square_pixels ? n : tall_pixel(n);
      return n * SCREEN_WIDTH <= out_w && ph * SCREEN_HEIGHT <= out_h;
    };
    while (fits(k + 1)) ++k;
    r.w = k * SCREEN_WIDTH;
    r.h = (square_pixels ? k : tall_pixel(k)) * SCREEN_HEIGHT;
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

void window_size(int scale, bool square_pixels, int usable_w, int usable_h, int& w, int& h) {
  const PictureShape s = picture_shape(square_pixels);
  if (scale <= 0) scale = std::max(1, std::min(usable_w / s.width, usable_h / s.height));
  w = s.width * scale;
  h = s.height * scale;
}

}  // namespace vormix::frontend
