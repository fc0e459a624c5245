/*
 * Parks the game at the start of an advance when a setting asks for it, and passes each call on to
 * the inner host unless keep_out is set. Parking and the input log carry on either way.
 */
#include "common/parking.h"

namespace vormix::frontend {

void park_now(ParkingHost& parking) {
  if (parking.stack != nullptr && game_stack_available()) game_stack_park(*parking.stack);
}

void ParkingHost::before_advance(platform::Machine& m, uint64_t target) {
  const uint64_t now = platform::retraces_at(m.cycles);
  const bool new_period = now != retrace;
  retrace = now;
  // With at_retrace 500, period 499 goes by and 500 parks; 0 switches that test off.
  if (soon || (new_period && (every_period || (at_retrace != 0 && now >= at_retrace)))) {
    soon = false;
    park_now(*this);
  }
  if (!keep_out) inner->before_advance(m, target);
}

void ParkingHost::delivered(platform::Machine& m, const platform::InputEvent& e) {
  // A count below the log's size means this event is logged already, so only the count moves.
  if (delivered_count == log.size()) {
    log.push_back(e);
    log.back().stamp = m.cycles;
  }
  ++delivered_count;
  if (!keep_out) inner->delivered(m, e);
}

void ParkingHost::page_shown(platform::Machine& m) {
  if (!keep_out) inner->page_shown(m);
}

void ParkingHost::halting(platform::Machine& m) {
  if (!keep_out) inner->halting(m);
}

}  // namespace vormix::frontend
