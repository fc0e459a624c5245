// One run of the program, the same steps in the same order whichever frontend runs it:
//   1. open: the replay --play gives is read, the session opened (the DOS directory, the seed,
//      the program), then the frontend opens what is its own (a window, sound, the page's
//      stick) and gives the host the machine is to use;
//   2. the key script and the --frames end are queued, then the replay, and the recording begins;
//   3. the program runs to its end; the screenshot and the state dump are written;
//   4. the frontend is told the run is over, then closes what it opened;
//   5. the text screen the game left goes out;
//   6. the recording is written and the replay checked;
//   7. the exit status (exit_status.h): the first failure's, an unwritable output's last.
#pragma once
#include <functional>
#include <string>

#include "common/game_stack.h"
#include "common/options.h"
#include "common/parking.h"
#include "common/replay_run.h"
#include "common/session.h"
#include "platform/host.h"

namespace vormix::frontend {

struct Run {
  Options options;  // as given; the replay's seed, input and arguments go in at step 1
  Session session;
  ReplayRun replay;
  // The program runs on a stack it can park (game_stack.h) when the frontend has a `parked` hook;
  // `parking` stands in front of every other host of the run.
  GameStack stack;
  ParkingHost parking;
};

// What a frontend adds to the steps; all but `ran` and `close` are needed.
struct RunHooks {
  // Step 1, once the session is open: the host, or null to stop with `status` (said already).
  std::function<platform::Host*(Run& run, int& status)> open;
  // Step 4, after a run that ran, with the seconds it took: statistics, the last picture.
  std::function<void(Run& run, double seconds)> ran;
  // Step 4: closes what `open` opened, whenever it gave a host.
  std::function<void(Run& run)> close;
  std::function<void(const Session& s)> final_text;   // step 5
  std::function<void(const std::string& line)> tell;  // every failure's line, and warnings
  // Step 3's outputs (the page writes none).
  void (*write_outputs)(Session& s, const Options& options) = nullptr;
  // A termination signal ends the run cleanly, from before the replay is read.
  bool signals_stop = false;
  // Step 3, on the frontend's side of the stack, each time `run.parking` parks the game: it may
  // keep the moment, return to another, or run the game on (moment.h, timeline.h). Null, or where
  // no stack can be parked (the page): the game runs straight through.
  std::function<void(Run& run)> parked;
};

// The desktop program's hooks, but for `open` and what the frontend adds: the text screen on
// standard output (in colour on a terminal), each line "vormix: ..." on standard error, the
// screenshot and the state dump written, and a termination signal stopping the run.
RunHooks desktop_hooks();

// Runs every step; returns the exit status.
int run(Run& run, const RunHooks& hooks);

}  // namespace vormix::frontend
