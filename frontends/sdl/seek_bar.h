// The replay viewer's seek bar: a strip across the bottom of the picture, drawn over it with the
// other signs (never into the game's pixels), that shows where the period shown stands in the
// replay, with a tick at each level start and each life lost; the viewer's line (the period and
// the game's time) stands in its lower right corner. A click or a drag along the track seeks
// there. Laid out in the picture's own 320 x 200 pixels, it grows with the picture at any size.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "common/viewer_marks.h"
#include "platform/ega.h"
#include "sdl/picture_layout.h"

namespace vormix::frontend {

// The strip: its top row on the picture; the track's first column and its width in columns; the
// rows a click or a drag takes hold of the bar in (the track's part of the strip, above the line).
inline constexpr int SEEK_BAR_TOP = platform::SCREEN_HEIGHT - 24;
inline constexpr int SEEK_TRACK_LEFT = 8;
inline constexpr int SEEK_TRACK_WIDTH = platform::SCREEN_WIDTH - 2 * SEEK_TRACK_LEFT;
inline constexpr int SEEK_TRACK_TOP = SEEK_BAR_TOP + 4;
inline constexpr int SEEK_TRACK_HEIGHT = 5;
inline constexpr int SEEK_GRIP_BOTTOM = SEEK_BAR_TOP + 12;

// Its colours: the part played, the part to come, a level start's tick, a life lost's, the place.
inline constexpr uint32_t SEEK_PLAYED = 0x55FFFF;
inline constexpr uint32_t SEEK_TO_COME = 0x555555;
inline constexpr uint32_t SEEK_LEVEL_TICK = 0xFFFF55;
inline constexpr uint32_t SEEK_LIFE_TICK = 0xFF5555;
inline constexpr uint32_t SEEK_PLACE = 0xFFFFFF;

struct SeekBar {
  uint64_t at = 0;    // the period shown (or being sought to)
  uint64_t last = 1;  // the last period a seek may go to: the right end of the track
  std::vector<ViewerMark> marks;
  bool operator==(const SeekBar&) const = default;
};

// The track's column that shows period `period` of `last`.
int seek_bar_column(uint64_t period, uint64_t last);

// The bar drawn into a 320 x 200 sign layer (colour | the sign bit), over what it holds.
void draw_seek_bar(const SeekBar& bar, std::vector<uint32_t>& layer);

// Whether window point (x, y) takes hold of the bar, for a picture laid out at `place`.
bool seek_bar_grips(const Rect& place, int x, int y);
// The period of `last` that window column x seeks to: the track's columns spread over 1 .. last,
// anything left or right of it the nearest end.
uint64_t seek_bar_period(const Rect& place, int x, uint64_t last);

}  // namespace vormix::frontend
