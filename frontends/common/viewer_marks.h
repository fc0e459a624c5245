// The places a replay viewer jumps to: each level's start and each life lost in a game of one or
// two players, found from the state as a replay plays (a game begun, a level rising, lives
// falling for the player at the controls), seen at the first step of each display period, where
// the viewer's seeks land.
#pragma once
#include <cstdint>
#include <vector>

#include "common/replay.h"
#include "program.h"

namespace vormix::frontend {

struct ViewerMark {
  enum class Kind : uint8_t { level, life };
  uint64_t retrace = 0;  // the first display period that shows it
  Kind kind = Kind::level;
  bool operator==(const ViewerMark&) const = default;
};

// What the watch last saw.
struct MarkWatch {
  bool in_game = false;
  int16_t player = 0, level = 0, lives = 0;
};

// At the first step of display period `retrace`: adds the mark the state shows begun since the
// last look, if any.
void watch_marks(MarkWatch& w, const Program& p, uint64_t retrace, std::vector<ViewerMark>& marks);

// Every mark of `r` up to display period `until`, in order, by playing it in memory.
std::vector<ViewerMark> replay_marks(const Replay& r, uint64_t until);

// The latest mark before `retrace` and the first after it; null when there is none.
const ViewerMark* mark_before(const std::vector<ViewerMark>& marks, uint64_t retrace);
const ViewerMark* mark_after(const std::vector<ViewerMark>& marks, uint64_t retrace);

}  // namespace vormix::frontend
