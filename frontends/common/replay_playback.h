// Playing a replay back: the run starts as the recorded one did, on a drive C: in memory holding
// the recorded VORMIX.EXE (the player's own high score is never touched, and nothing is left on
// disk whatever ends the program), takes the recorded input and ends where the recording ended.
#pragma once
#include <optional>
#include <string>

#include "common/options.h"
#include "common/replay.h"
#include "common/session.h"

namespace vormix::frontend {

struct Playback {
  std::string path;
  Replay replay;  // a practice run's as the straight run its returns left
  std::optional<Replay> with_rewinds;  // a practice run's with its returns, as recorded
};

// What the recorded run found on drive C:: VORMIX.EXE with the recorded word, or no file.
platform::MemoryFile replay_program_file(const Replay& r);

// Loads options.play (or options.play_text) and puts the recorded seed, DOS arguments and start, and the drive in
// memory, into `options`. False with a one-line `error` when the file is not a well-formed
// replay of this version: nothing has run then.
bool begin_playback(Playback& pb, Options& options, std::string& error);
// After open_session: queues the recorded input, and an end one display period after the
// recorded final retrace so that a run that has gone astray stops there.
void apply_replay(Session& s, const Replay& r);
// Empty when the program's run ended at the replay's final retrace in its final state, else
// how the two ends differ.
std::string replay_difference(const Replay& r, const Program& p);
// After the run: replay_difference as one line naming the replay (none when it came as text).
std::string playback_mismatch(const Playback& pb, const Session& s);
// After a run the player stopped: where, as one line.
std::string playback_stopped(const Playback& pb, const Session& s);

}  // namespace vormix::frontend
