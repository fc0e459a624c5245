// Sine and cosine for arguments within +-64, correct to about one unit in the last place: the
// argument less the nearest multiple of pi/2 (pi/2 in three parts, the first two short enough
// that a multiple of them is exact), then Taylor series to 1/18! on at most pi/4, whose
// truncation is far below a double's precision there.
#pragma once
#include <array>
#include <cmath>

namespace vormix::frontend::bounded_trig {

inline constexpr double PI_2_HIGH = 0x1.921fb544p+0;       // the first 33 bits of pi/2
inline constexpr double PI_2_MIDDLE = 0x1.0b4611a6p-34;    // the next 33
inline constexpr double PI_2_LOW = 0x1.3198a2e037073p-69;  // the rest
inline constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

// 1/k! with alternating signs: {1/3!, -1/5!...} for the sine, {1/4!, -1/6!...} for the cosine,
// each starting at `first`.
constexpr std::array<double, 8> series(int first) {
  std::array<double, 8> c{};
  double f = 1;
  for (int k = 2; k <= first; ++k) f *= k;
  for (size_t i = 0; i < c.size(); ++i) {
    const int k = first + 2 * static_cast<int>(i);
    if (i > 0) f *= (k - 1) * k;
    c[i] = (i % 2 == 0 ? 1.0 : -1.0) / f;
  }
  return c;
}
inline constexpr std::array<double, 8> SIN_TERMS = series(3);
inline constexpr std::array<double, 8> COS_TERMS = series(4);

// sum of terms[i] * z^i
inline double polynomial(const std::array<double, 8>& terms, double z) {
  double sum = terms.back();
  for (size_t i = terms.size() - 1; i-- > 0;) sum = sum * z + terms[i];
  return sum;
}

// sin and cos of r, |r| <= pi/4
inline double sin_near(double r) {
  const double z = r * r;
  return r - r * z * polynomial(SIN_TERMS, z);
}
inline double cos_near(double r) {
  const double z = r * r;
  return 1 - (0.5 * z - z * z * polynomial(COS_TERMS, z));
}

// x less n quarter turns, n returned in `quarter` (0..3)
inline double reduce(double x, int& quarter) {
  const double n = std::nearbyint(x * TWO_OVER_PI);
  quarter = static_cast<int>(n) & 3;
  return ((x - n * PI_2_HIGH) - n * PI_2_MIDDLE) - n * PI_2_LOW;
}

inline double sin(double x) {
  int quarter = 0;
  const double r = reduce(x, quarter);
  switch (quarter) {
    case 0:
      return sin_near(r);
    case 1:
      return cos_near(r);
    case 2:
      return -sin_near(r);
    default:
      return -cos_near(r);
  }
}

inline double cos(double x) {
  int quarter = 0;
  const double r = reduce(x, quarter);
  switch (quarter) {
    case 0:
      return cos_near(r);
    case 1:
      return -sin_near(r);
    case 2:
      return -cos_near(r);
    default:
      return sin_near(r);
  }
}

}  // namespace vormix::frontend::bounded_trig
