// Run-ahead: the window shows the picture the game will show N display periods later. When the
// window is about to put a picture up, the input taken in, it parks the game there; the frontend
// keeps that moment, lets the game run N periods on with the input held (nothing waits, sounds,
// is recorded or taken in meanwhile), keeps the picture it reached and returns to the moment,
// from which the game goes on as before. A key's answer then shows with the first picture put up
// after it, up to N periods sooner (this game answers at the next retrace, so one period is all
// there is to gain); the game, its replay and its hashes are the same as without.
#pragma once
#include <cstdint>
#include <memory>

#include "common/moment.h"
#include "common/parking.h"
#include "common/run.h"
#include "platform/ega.h"

namespace vormix::frontend {

struct RunAhead {
  int periods = 0;
  ParkingHost* parking = nullptr;
  bool wanted = false;  // the window parked the game to run ahead from there
  Moment here;
  // The display memory as the game ran ahead left it; null while the window shows the game's own.
  std::unique_ptr<platform::Ega> picture;
  uint64_t skipped = 0;  // pictures not run ahead to: an end, or input that could end the program, due
};

// From the window's host, on the game's side, before it puts a picture up: runs ahead from here.
// False when this is the run ahead going on from here, in which the window does nothing.
bool look_ahead(RunAhead& ahead);

// The run's `parked` hook.
void run_ahead(RunAhead& ahead, Run& run);

// What the window shows: the picture run ahead to, or the machine's own.
inline const platform::Ega& ahead_picture(const RunAhead* ahead, const platform::Ega& own) {
  return ahead != nullptr && ahead->picture != nullptr ? *ahead->picture : own;
}

}  // namespace vormix::frontend
