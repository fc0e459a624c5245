// Fresh programs for tests, and a way to let a game run for a while and stop it.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/machine.h"
#include "program.h"

namespace vormix::testing {

// A program as at power-on, on the heap (its display memory is 128 KB).
inline std::unique_ptr<Program> make_program() {
  auto p = std::make_unique<Program>();
  platform::machine_reset(p->machine);
  return p;
}

// Runs `body` until the run ends at the start of display period `retraces`; true when it ended
// there (the body did not return first).
template <typename Body>
bool run_until_retrace(Program& p, uint64_t retraces, Body&& body) {
  platform::machine_queue_end(p.machine, platform::retrace_start(retraces));
  try {
    body();
  } catch (const platform::MachineHalt&) {
    return true;
  }
  return false;
}

}  // namespace vormix::testing
