/*
 * Paints a replay's seek bar into the sign layer and turns window positions back into periods.
 * Drawing goes from period to track column, a click from window column to period, and the two
 * roundings are matched so the place mark comes out as near the pointer as the periods allow. The
 * layer must already have its full size, as the fills index straight into it.
 */
#include "sdl/seek_bar.h"

#include <algorithm>
#include <cmath>

#include "sdl/signs.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

constexpr uint32_t FRAME = 0xAAAAAA;
constexpr uint32_t BACKGROUND = 0x000000;

void fill(std::vector<uint32_t>& layer, int x0, int y0, int x1, int y1, uint32_t rgb) {
  // The end row and column are left out, so an empty range draws nothing: at the last period the
  // part to come both starts and ends at column 312.
  for (int y = std::max(y0, 0); y < std::min(y1, SCREEN_HEIGHT); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, SCREEN_WIDTH); ++x)
      layer[static_cast<size_t>(y * SCREEN_WIDTH + x)] = SIGN_PIXEL | rgb;
}

}  // namespace

int seek_bar_column(uint64_t period, uint64_t last) {
  last = std::max<uint64_t>(last, 1);
  period = std::min(period, last);
  // The last period would fall one column past the track and is held back: 1000 of 1000 gives 8 +
  // 303 = 311, 500 gives 8 + 152 = 160.
  return SEEK_TRACK_LEFT + static_cast<int>(std::min<uint64_t>(SEEK_TRACK_WIDTH - 1, period * SEEK_TRACK_WIDTH / last));
}

void draw_seek_bar(const SeekBar& bar, std::vector<uint32_t>& layer) {
  fill(layer, 0, SEEK_BAR_TOP, SCREEN_WIDTH, SCREEN_HEIGHT, BACKGROUND);
  fill(layer, 0, SEEK_BAR_TOP, SCREEN_WIDTH, SEEK_BAR_TOP + 1, FRAME);
  const int place = seek_bar_column(bar.at, bar.last);
  const int track_bottom = SEEK_TRACK_TOP + SEEK_TRACK_HEIGHT;
  fill(layer, SEEK_TRACK_LEFT, SEEK_TRACK_TOP, place + 1, track_bottom, SEEK_PLAYED);
  fill(layer, place + 1, SEEK_TRACK_TOP, SEEK_TRACK_LEFT + SEEK_TRACK_WIDTH, track_bottom, SEEK_TO_COME);
  for (const ViewerMark& m : bar.marks) {
    const int x = seek_bar_column(m.retrace, bar.last);
    fill(layer, x, SEEK_TRACK_TOP - 2, x + 1, track_bottom + 2,
         m.kind == ViewerMark::Kind::level ? SEEK_LEVEL_TICK : SEEK_LIFE_TICK);
  }
  // Drawn last, so that no tick hides the place.
  fill(layer, place - 1, SEEK_BAR_TOP + 2, place + 2, track_bottom + 3, SEEK_PLACE);
}

bool seek_bar_grips(const Rect& place, int x, int y) {
  if (place.w <= 0 || place.h <= 0 || x < place.x || x >= place.x + place.w) return false;
  // The window rows of picture rows [SEEK_BAR_TOP, SEEK_GRIP_BOTTOM), as the picture is enlarged.
  const int top = place.y + (SEEK_BAR_TOP * place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
  const int bottom = place.y + (SEEK_GRIP_BOTTOM * place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT;
  return y >= top && y < bottom;
}

uint64_t seek_bar_period(const Rect& place, int x, uint64_t last) {
  last = std::max<uint64_t>(last, 1);
  if (place.w <= 0) return 1;
  // The middle of the window column, as a share of the track's width as the picture is enlarged:
  // the track's column under it shows the period.
  const double column = (x + 0.5 - place.x) * SCREEN_WIDTH / place.w;
  const double f = std::clamp((column - SEEK_TRACK_LEFT) / SEEK_TRACK_WIDTH, 0.0, 1.0);
  // Rounded up, so the period's column is not left of the share pointed at: a share of 0.5016 of
  // 1000 periods gives 502. Left of the track the share is 0, which becomes period 1.
  return std::clamp<uint64_t>(static_cast<uint64_t>(std::ceil(f * static_cast<double>(last))), 1, last);
}

}  // namespace vormix::frontend
