// Going anywhere in a replay as it plays, for a viewer: moments kept on the way (timeline.h), and
// every check of the playback kept, so that after any seek the run's recording and its checking
// host stand as if it had played straight to there, and the playback still ends as recorded.
#pragma once
#include <cstdint>
#include <vector>

#include "common/replay.h"
#include "common/run.h"
#include "common/timeline.h"

namespace vormix::frontend {

struct ViewerTimeline {
  Timeline timeline;
  std::vector<ReplayCheck> checks;  // every check the playback has reached, by any way, in order
};

// At each park of the playback: the moment when one is due, and the checks taken since.
void viewer_note(ViewerTimeline& v, Run& run);

// Inside the parked hook: the game goes to display period `retrace` (the first park at or after
// it), as seek() takes it; forward past what was played, by way of each check's period, keeping a
// moment and the check there. The recording then holds the input delivered up to there and the
// checking host the checks before. False when no moment is that early (nothing changed) or when
// the program ended on the way.
bool viewer_seek(ViewerTimeline& v, Run& run, uint64_t retrace);

}  // namespace vormix::frontend
