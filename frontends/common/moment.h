// A moment of a run the frontend can return to: the program's state and its place in its own
// code. These work only inside the run's `parked` hook (run.h), while the game is parked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/game_stack.h"
#include "common/run.h"
#include "snapshot.h"

namespace vormix::frontend {

struct Moment {
  Snapshot state;
  ParkedStack place;
  uint64_t retrace = 0;  // the display period it was parked in
  size_t delivered = 0;  // input events delivered on its timeline before it
};

// The moment the game is parked at.
void keep_moment(const Run& run, Moment& out);
// The program and its place become the moment's: when the hook returns, the game goes on from
// there. The timeline's log is kept (seek() truncates it).
void return_to_moment(Run& run, const Moment& moment);
// Lets the game run until it parks again: false when the program ended first.
bool run_until_parked(Run& run);

// Memory a kept moment takes.
size_t moment_bytes(const Moment& moment);

}  // namespace vormix::frontend
