// What a frontend provides to the machine: input, real-time pacing and the end of a run.
#pragma once
#include <cstdint>

namespace vormix::platform {

struct Machine;
struct InputEvent;

struct Host {
  virtual ~Host() = default;
  // Virtual time is about to move from machine.cycles to `target`. The host may queue input
  // stamped in (machine.cycles, target] with machine_queue_*, may request the end of the run,
  // and may block until real time reaches `target`.
  virtual void before_advance(Machine& machine, uint64_t target) = 0;
  // The machine is delivering `event` at machine.cycles (a recorder notes it there).
  virtual void delivered(Machine&, const InputEvent&) {}
  // A page was just shown by a flip (called before the flip's retrace wait).
  virtual void page_shown(Machine&) {}
  // The run is ending at machine.cycles: the picture shown now is the last one.
  virtual void halting(Machine&) {}
};

}  // namespace vormix::platform
