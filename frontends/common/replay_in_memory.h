// A replay played in memory at full speed, with nobody watching but `host`: to find what a
// playback of it ends in, or what happens on the way.
#pragma once
#include "common/replay.h"
#include "common/session.h"
#include "platform/host.h"

namespace vormix::frontend {

// Plays `r` to its end in `s` (a fresh session) with `host` as the machine's host, which drains
// the speaker's changes.
void play_in_memory(const Replay& r, Session& s, platform::Host& host);

}  // namespace vormix::frontend
