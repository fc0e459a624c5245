// Going back in a practice run: moments are kept as it goes, and while the player holds the rewind
// key the run steps back through the last REWIND_REACH display periods; when the key is let go,
// the game goes on from there and the recording notes the return (replay.h's "rewind").
// Everything here is called from the run's parked hook, with the game parked every display period.
#pragma once
#include <cstdint>

#include "common/run.h"
#include "common/timeline.h"

namespace vormix::frontend {

// Ten seconds of display periods.
inline constexpr uint64_t REWIND_REACH = 600;

struct PracticeRewind {
  Timeline timeline = {{}, 30, 64};  // a moment every half second to start with
  bool holding = false;
  uint64_t from = 0;  // the display period the hold began in
};

// At every park: parking every display period, and the moment kept when one is due.
void practice_note(PracticeRewind& p, Run& run);
// While the key is held: `periods` further back, no further than REWIND_REACH before the hold
// began nor than the first moment kept. False when it could go no further.
bool practice_step_back(PracticeRewind& p, Run& run, uint64_t periods);
// The key let go: the moments of the future left behind go, and the recording (if any) notes the
// return and takes its checks again from the period gone back to.
void practice_release(PracticeRewind& p, Run& run);

}  // namespace vormix::frontend
