/*
 * Takes one run from its options to its exit status, calling the frontend's hooks around the
 * program. A failure before the program starts returns at once; after it has run, the remaining
 * steps go ahead and failures only settle the status. The input must be queued and the chain of
 * hosts complete before the program starts.
 */
#include "common/run.h"

#include "common/exit_status.h"
#include "common/os.h"
#include "driver/driver.h"

namespace vormix::frontend {

int run(Run& run, const RunHooks& hooks) {
  Options& options = run.options;
  Session& s = run.session;
  std::string error;
  int status = 0;
  if (hooks.signals_stop) install_stop_signals();
  if (!replay_prepare(run.replay, options, error)) {
    hooks.tell(error);
    return STATUS_USAGE;
  }
  if (!open_session(s, options, error, status)) {
    hooks.tell(error);
    return status;
  }
  // A session that opened can still leave a line here: a warning, after which the run goes on.
  if (!error.empty()) hooks.tell(error);
  platform::Host* host = hooks.open(run, status);
  if (host == nullptr) return status;

  queue_script(s, options);
  platform::Machine& m = s.program->machine;
  m.host = replay_start(run.replay, s, options, *host, error);
  // The frontend's host is already open by now, so this way out has to close it.
  if (m.host == nullptr) {
    hooks.tell(error);
    if (hooks.close) hooks.close(run);
    return STATUS_USAGE;
  }
  run.parking.inner = m.host;
  m.host = &run.parking;
  const double started = os_seconds();
  const auto program = [&] { run_program(*s.program, options.dos_args, s.seed); };
  if (hooks.parked && game_stack_available()) {
    run.parking.stack = &run.stack;
    run.parking.soon = true;  // the hook is first called at the first advance, and says what it wants
    // True means the game has parked and waits to be resumed; false means the program has
    // returned.
    for (bool parked = game_stack_start(run.stack, program); parked; parked = game_stack_resume(run.stack))
      hooks.parked(run);
    run.parking.stack = nullptr;
  } else {
    program();
  }
  if (hooks.write_outputs != nullptr) hooks.write_outputs(s, options);
  if (hooks.ran) hooks.ran(run, os_seconds() - started);
  if (hooks.close) hooks.close(run);

  hooks.final_text(s);
  status = replay_finish(run.replay, s, options, error);
  if (status != 0) hooks.tell(error);
  // The game has only said that VORMIX.EXE is missing: what the player can do.
  if (!s.missing_program.empty()) {
    hooks.tell(s.missing_program);
    if (status == 0) status = STATUS_FAILED;
  }
  return status == 0 && s.output_failed ? STATUS_FAILED : status;
}

}  // namespace vormix::frontend
