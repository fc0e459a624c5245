// The best score in the player's VORMIX.EXE, which the page keeps in the browser's storage. The
// game writes its high-score word only at its normal end; a hidden or closed tab counts as an
// end, so the page writes what that end would have written, without touching the run itself.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "program.h"

namespace vormix::frontend {

// The high score a clean end of the run at this moment would write: a game in progress ends,
// and its score counts.
int16_t best_score(const Program& p);

// The word in the last two bytes of a VORMIX.EXE; none in a file shorter than that.
std::optional<int16_t> stored_word(const std::vector<uint8_t>& file);

// Raises that word to `best`; a higher word stays, and the file keeps its size. True when the
// word changed.
bool raise_stored_score(std::vector<uint8_t>& file, int16_t best);

}  // namespace vormix::frontend
