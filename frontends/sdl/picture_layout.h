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
// keeping the shape. With --integer-scale every picture line is the same whole number n of
// output lines high: with square pixels the columns are n wide too; in 4:3 the picture is the
// 4:3 width of its height (to the nearest pixel) and the columns a fraction wide, each drawn
// sharp as a whole number of output columns (below 533 x 400, where that would drop columns,
// 320 x 200 one to one).
Rect picture_rect(int out_w, int out_h, bool square_pixels, bool integer_scale);

// The largest whole multiple of the picture's shape that fits in `usable_w` x `usable_h` (at
// least 1).
int largest_scale(bool square_pixels, int usable_w, int usable_h);
// The window size for --scale N, or for N = 0 the largest that fits.
void window_size(int scale, bool square_pixels, int usable_w, int usable_h, int& w, int& h);

}  // namespace vormix::frontend
