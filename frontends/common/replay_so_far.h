// The game played so far as a replay of its own, kept after the fact: a run records itself in
// memory, and a key turns what it holds into the file --record would have written had the run
// ended there.
#pragma once
#include <cstdint>
#include <string>

#include "common/dos_drive.h"
#include "common/replay.h"

namespace vormix::frontend {

// `recorded` (the input delivered so far) ending at `end`, an instant after its last event: its
// checks and final state are those of playing it back, found by playing it back here, in memory
// and at full speed, so that the file plays back to its end by construction. A practice run that
// went back is kept as its straight history (replay.h), still marked as practice.
Replay replay_so_far(const Replay& recorded, uint64_t end);

// Puts the replay into `folder` as GAMEnnnn.VRP, the first number whose name nothing has, as a
// new file; returns its path, or an empty string with the reason in `error`.
std::string write_new_replay(const Replay& r, DosDrive& folder, std::string& error);

}  // namespace vormix::frontend
