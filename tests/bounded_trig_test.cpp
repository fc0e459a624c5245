#include "web/bounded_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vormix::frontend {
namespace {

// At most one unit in the last place from the C library's sin and cos everywhere in +-64, also
// next to the zeros, where the reduction must keep the low bits of pi/2.
TEST(BoundedTrig, WithinOneUnitOfTheLibrary) {
  const auto close = [](double mine, double theirs) { return mine == theirs || std::nextafter(theirs, mine) == mine; };
  const auto check = [&](double x) {
    const double s = bounded_trig::sin(x), c = bounded_trig::cos(x);
    EXPECT_TRUE(close(s, std::sin(x))) << std::hexfloat << x << " " << s << " " << std::sin(x);
    EXPECT_TRUE(close(c, std::cos(x))) << std::hexfloat << x << " " << c << " " << std::cos(x);
  };
  for (double x = -64; x <= 64; x += 1.0 / 1024) check(x);
  for (int k = -40; k <= 40; ++k) {
    const double zero = k * std::numbers::pi / 2;
    double x = zero;
    for (int i = 0; i < 4; ++i) x = std::nextafter(x, -100.0);
    for (int i = 0; i < 8; ++i, x = std::nextafter(x, 100.0)) check(x);
  }
}

}  // namespace
}  // namespace vormix::frontend
