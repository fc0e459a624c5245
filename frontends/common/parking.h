// The host in front of every run's hosts: it parks the game (game_stack.h) where the frontend asks
// for it, between two advances of the machine, and while the frontend seeks or runs ahead it keeps
// the frontend's and the replay's hosts out, so that nothing waits for real time, takes input,
// drains the sound or is recorded twice.
#pragma once
#include <cstdint>
#include <vector>

#include "common/game_stack.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace vormix::frontend {

struct ParkingHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t target) override;
  void delivered(platform::Machine& m, const platform::InputEvent& e) override;
  void page_shown(platform::Machine& m) override;
  void halting(platform::Machine& m) override;

  platform::Host* inner = nullptr;
  GameStack* stack = nullptr;  // null: parking does nothing
  // When to park: at the first advance of every display period, of period `at_retrace` or a later
  // one, or at the next advance.
  bool every_period = false;
  uint64_t at_retrace = 0;
  bool soon = false;
  bool keep_out = false;
  // Of the timeline the game is on (a moment keeps and puts back these):
  uint64_t retrace = 0;  // the display period the game last parked in, or last advanced in
  size_t delivered_count = 0;
  // Every input event delivered on this timeline, in order, stamped with the instant of delivery.
  std::vector<platform::InputEvent> log;
};

// In a host's before_advance: parks the game now, whatever the settings.
void park_now(ParkingHost& parking);

}  // namespace vormix::frontend
