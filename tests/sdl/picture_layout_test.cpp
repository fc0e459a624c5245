#include "sdl/picture_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vormix::frontend {
namespace {

struct Case {
  int w, h;
  bool square, integer;
  Rect expected;
};

TEST(PictureRect, ThePictureIsCentredLetterboxedAndKeepsItsShape) {
  const std::vector<Case> cases = {
      // 4:3: 320 x 200 shown as 320 x 240.
      {640, 480, false, false, {0, 0, 640, 480}},
      {1920, 1080, false, false, {240, 0, 1440, 1080}},  // bars left and right
      {1000, 1000, false, false, {0, 125, 1000, 750}},   // bars top and bottom
      {321, 241, false, false, {0, 0, 321, 241}},
      // Square pixels.
      {640, 400, true, false, {0, 0, 640, 400}},
      {1920, 1080, true, false, {96, 0, 1728, 1080}},
      // Whole line heights: in 4:3 n lines a picture line, the 4:3 width of 200 n.
      {1920, 1080, false, true, {293, 40, 1333, 1000}},  // n = 5
      {1600, 1200, false, true, {0, 0, 1600, 1200}},     // n = 6, exactly 4:3
      {700, 500, false, true, {83, 50, 533, 400}},       // n = 2
      {640, 480, false, true, {53, 40, 533, 400}},       // --scale 2
      {320, 240, false, true, {0, 20, 320, 200}},        // too small for 4:3 and every column
      {1280, 960, false, true, {106, 80, 1067, 800}},    // the default window on a 1440 x 1080 screen
      {1100, 1080, false, true, {16, 140, 1067, 800}},   // width-limited: n = 4
      {1920, 1080, true, true, {160, 40, 1600, 1000}},   // k = 5
      {300, 180, true, true, {-10, -10, 320, 200}},      // too small: one to one, cropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.w, c.h, c.square, c.integer), c.expected)
        << c.w << "x" << c.h << (c.square ? " square" : " 4:3") << (c.integer ? " integer" : "");
  }
  EXPECT_EQ(picture_rect(0, 0, false, false), Rect{});
}

TEST(PictureRect, IntegerScalingIn4To3GivesWholeLineHeightsAndA4To3Width) {
  for (int w = 320; w <= 2600; w += 37)
    for (int h = 240; h <= 1700; h += 29) {
      const Rect r = picture_rect(w, h, false, true);
      ASSERT_EQ(r.h % 200, 0) << w << "x" << h;
      if (r.h >= 400) {
        EXPECT_LE(std::abs(3 * r.w - 4 * r.h), 2) << w << "x" << h << ": " << r.w << "x" << r.h;
      } else {
        EXPECT_EQ(r.w, 320) << "one line a line keeps every column";
      }
      const int n = r.h / 200;
      // The largest that fits: one line more would not.
      EXPECT_LE(r.w, w);
      EXPECT_LE(r.h, h);
      if (w < 533 || h < 400) {
        EXPECT_EQ(n, 1);
      }
      EXPECT_TRUE((n + 1) * 200 > h || (4 * (n + 1) * 200 + 1) / 3 > w) << w << "x" << h;
    }
}

TEST(WindowSize, ScaleGivesMultiplesOfThePictureAndNoScaleTheLargestThatFits) {
  struct Size {
    int scale;
    bool square;
    int usable_w, usable_h, w, h;
  };
  const std::vector<Size> cases = {
      {2, false, 1920, 1080, 640, 480},  {3, true, 1920, 1080, 960, 600},
      {0, false, 1728, 972, 1280, 960},  {0, true, 1728, 972, 1280, 800},
      {0, false, 200, 100, 320, 240},  // smaller than the picture: one to one
  };
  for (const Size& c : cases) {
    int w = 0, h = 0;
    window_size(c.scale, c.square, c.usable_w, c.usable_h, w, h);
    EXPECT_EQ(w, c.w) << c.scale << " in " << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(h, c.h) << c.scale << " in " << c.usable_w << "x" << c.usable_h;
  }
}

}  // namespace
}  // namespace vormix::frontend
