// Where the 320 x 200 picture goes in a window: centred, letterboxed, 4:3 or square pixels.
#pragma once

namespace vormix::frontend {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's size on a 4:3 monitor (the 200 lines stretched to 240) or with square pixels.
struct PictureShape {
  int width = 320;
  int height = 240;
};
PictureShape picture_shape(bool square_pixels);

// The rectangle of an output of out_w x out_h pixels that shows the picture: as large as fits
// keeping the shape, or with --integer-scale every pixel a whole number of output pixels wide
// and high (4:3: k wide and round(1.2 k) high, the nearest the shape allows).
Rect picture_rect(int out_w, int out_h, bool square_pixels, bool integer_scale);

// The window size for --scale N, or for N = 0 the largest whole multiple that fits in
// `usable_w` x `usable_h` (at least 1).
void window_size(int scale, bool square_pixels, int usable_w, int usable_h, int& w, int& h);

}  // namespace vormix::frontend
