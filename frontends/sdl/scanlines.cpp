#include "sdl/scanlines.h"

#include <algorithm>
#include <cmath>

namespace vormix::frontend {
namespace {

// The light of a picture line from its top to `f` (0 .. 1 of the line's height).
double light_to(double f) { return f <= BEAM_SHARE ? f : BEAM_SHARE + (f - BEAM_SHARE) * GAP_LEVEL; }

// The light over [a, b) in picture lines, as a share of full light.
double light_over(double a, double b) {
  double total = 0;
  while (a < b) {
    const double line = std::floor(a);
    const double end = std::min(b, line + 1);
    total += light_to(end - line) - light_to(a - line);
    a = end;
  }
  return total;
}

}  // namespace

void scanlines_fit(Scanlines& s, int rows, int lines) {
  s.weight.assign(static_cast<size_t>(std::max(rows, 0)), FULL_WEIGHT);
  if (rows <= 0 || lines <= 0) return;
  const double pitch = static_cast<double>(rows) / lines;  // window rows a picture line
  const double depth = std::clamp((pitch - 1.0) / 1.0, 0.0, 1.0);
  for (int r = 0; r < rows; ++r) {
    const double a = static_cast<double>(r) / pitch, b = static_cast<double>(r + 1) / pitch;
    const double lit = light_over(a, b) / (b - a);
    const double level = 1.0 - (1.0 - lit) * depth;
    s.weight[static_cast<size_t>(r)] = static_cast<uint16_t>(std::lround(level * FULL_WEIGHT));
  }
}

void scanlines_dim(const Scanlines& s, int row, uint32_t* pixels, int count) {
  if (!s.on || row < 0 || static_cast<size_t>(row) >= s.weight.size()) return;
  const uint32_t w = s.weight[static_cast<size_t>(row)];
  if (w >= FULL_WEIGHT) return;
  for (int i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = ((p & 0xFF00FF) * w >> 8 & 0xFF00FF) | ((p & 0x00FF00) * w >> 8 & 0x00FF00);
  }
}

}  // namespace vormix::frontend
