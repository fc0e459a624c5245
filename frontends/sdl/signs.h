// What the window draws over the picture, never into the game's display memory (so screenshots
// and replays never show it): the pause sign, a short note such as the volume, the input display,
// a replay's seek bar and the keys' help, in the picture's own pixels and the game's font,
// enlarged with it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/input_overlay.h"
#include "sdl/seek_bar.h"

namespace vormix::frontend {

struct Signs {
  std::string pause_hint;  // not empty: "PAUSED" in the middle, this line below it
  std::string note;        // not empty: one line near the top
  std::optional<InputShown> input = std::nullopt;  // the input display, in the lower left corner
  std::vector<std::string> help = {};  // not empty: the keys, over the middle of the picture
  std::string status = {};  // not empty: one line in the lower right corner (a replay's period and time)
  std::optional<SeekBar> seek_bar = std::nullopt;  // a replay's seek bar, across the bottom, under the line
  bool operator==(const Signs&) const = default;
};

// A sign pixel in the layer: its colour with this bit set; 0 lets the picture through.
inline constexpr uint32_t SIGN_PIXEL = OVERLAY_PIXEL;

// The signs as a 320 x 200 layer.
void draw_signs(const Signs& signs, std::vector<uint32_t>& layer);

}  // namespace vormix::frontend
