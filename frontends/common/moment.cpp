/*
 * Copies a parked run into a Moment and puts it back: the program's state goes through a snapshot,
 * while the parked place, the retrace and the delivered count are plain assignments.
 */
#include "common/moment.h"

namespace vormix::frontend {

void keep_moment(const Run& run, Moment& out) {
  take_snapshot(out.state, *run.session.program);
  out.place = run.stack.parked;
  out.retrace = run.parking.retrace;
  out.delivered = run.parking.delivered_count;
}

void return_to_moment(Run& run, const Moment& moment) {
  restore_snapshot(*run.session.program, moment.state);
  run.stack.parked = moment.place;
  // A moment is a point where the game was still parked, so the stack must not stay marked as
  // finished.
  run.stack.finished = false;
  run.parking.retrace = moment.retrace;
  run.parking.delivered_count = moment.delivered;
}

bool run_until_parked(Run& run) { return game_stack_resume(run.stack); }

size_t moment_bytes(const Moment& moment) {
  const platform::Machine& m = moment.state.program->machine;
  return sizeof(Moment) + sizeof(Program) + moment.place.bytes.capacity() +
         m.pending.size() * sizeof(platform::InputEvent) + m.speaker.changes.capacity() * sizeof(platform::SpeakerChange) +
         m.dos.memory_file.bytes.capacity();
}

}  // namespace vormix::frontend
