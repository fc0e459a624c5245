// Playing a replay back: the run starts as the recorded one did, on a drive C: in memory holding
// the recorded VORMIX.EXE (the player's own high score is never touched, and nothing is left on
// disk whatever ends the program), takes the recorded input and ends where the recording ended.
#pragma once
#include <string>

#include "common/options.h"
#include "common/replay.h"
#include "common/session.h"

namespace vormix::frontend {

struct Playback {
  std::string path;
  Replay replay;
};

// What the recorded run found on drive C:: VORMIX.EXE with the recorded word, or no file.
platform::MemoryFile replay_program_file(const Replay& r);

// Loads options.play and puts the recorded seed, DOS arguments and start, and the drive in
// memory, into `options`. False with a one-line `error` when the file is not a well-formed
// replay of this version: nothing has run then.
bool begin_playback(Playback& pb, Options& options, std::string& error);
// After open_session: queues the recorded input, and an end one display period after the
// recorded final retrace so that a run that has gone astray stops there.
void apply_replay(Session& s, const Replay& r);
// After the run: empty when it ended at the recorded retrace in the recorded state, else one
// line saying how it differs.
std::string playback_mismatch(const Playback& pb, const Session& s);

}  // namespace vormix::frontend
