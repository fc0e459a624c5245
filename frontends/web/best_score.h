// Keeping the best score when the tab goes away in the middle of a run. The game writes its
// high-score word only at its normal end; a hidden or closed tab counts as an end, so the page
// writes what that end would have written, without touching the run itself.
#pragma once
#include <cstdint>
#include <string>

#include "program.h"

namespace vormix::frontend {

// The high score a clean end of the run at this moment would write: a game in progress ends,
// and its score counts.
int16_t best_score(const Program& p);

// Raises the word in the last two bytes of the file at `path` to `best`; a higher word stays
// and the file keeps its size. False when the file cannot be read or written.
bool raise_stored_score(const std::string& path, int16_t best);

}  // namespace vormix::frontend
