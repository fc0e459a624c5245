#include "sdl/picture_layout.h"

#include <gtest/gtest.h>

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
      // Whole multiples: 4:3 pixels are k wide and round(1.2 k) high.
      {1920, 1080, false, true, {320, 40, 1280, 1000}},  // k = 4: 4 x 5
      {1600, 1200, false, true, {0, 0, 1600, 1200}},     // k = 5: 5 x 6, exactly 4:3
      {700, 500, false, true, {30, 50, 640, 400}},       // k = 2: 2 x 2
      {1920, 1080, true, true, {160, 40, 1600, 1000}},   // k = 5
      {300, 180, true, true, {-10, -10, 320, 200}},      // too small: one to one, cropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picture_rect(c.w, c.h, c.square, c.integer), c.expected)
        << c.w << "x" << c.h << (c.square ? " square" : " 4:3") << (c.integer ? " integer" : "");
  }
  EXPECT_EQ(picture_rect(0, 0, false, false), Rect{});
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
