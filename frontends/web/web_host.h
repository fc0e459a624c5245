// The host of a run in a browser tab: the virtual clock follows the page's animation frames,
// input from the page enters at the next display-period boundary, and every wait hands the
// picture and the speaker's changes to the page before the tab gets control back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/session.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace vormix::frontend {

// What the replay viewer marks: a level begun, a life lost.
enum class Mark : int32_t { level = 0, life = 1 };

// The game's counters as last seen, to tell a mark when they move.
struct MarkWatch {
  Phase phase = Phase::startup;
  int16_t level = 0, lives = 0, player = 0;
};

// Input from the page, stamped when the machine next asks for it.
struct PageInput {
  platform::InputEvent::Kind kind = platform::InputEvent::Kind::key;
  platform::KeyStroke key{};
  uint16_t x = 0, y = 0;
};

struct WebHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t target) override;
  void delivered(platform::Machine& m, const platform::InputEvent& e) override;
  void halting(platform::Machine& m) override;

  Session* session = nullptr;  // told when the page stops the run
  bool fast = false;           // unpaced: the page only gets control now and then
  bool take_live_input = true;  // false while a replay plays
  bool stop_requested = false;  // the run ends at the next display-period boundary
  uint64_t stop_cycles = 0;     // a stop asked for at launch (0: none); its picture stays
  bool picture_kept = false;
  // A seek: unpaced until the first step at or after the start of this display period (0: none)
  // or until the next mark when `to_mark`; then paced again, the page's pause holding it there.
  uint64_t seek_retrace = 0;
  bool seek_before = false;  // to the last step before that period starts instead
  bool to_mark = false;
  // A take-over: the replay's input until the seek gets there, the player's from then on, with
  // nothing shown on the way; `kept` counts the replay's events delivered by then, `landed` is the
  // display period it got to.
  bool take_over = false;
  bool quiet = false;  // no picture while unpaced
  size_t events_delivered = 0, kept = 0;
  uint64_t landed = 0;
  MarkWatch marks;
  double due = 0;               // the virtual time the page's clock has reached
  double last_yield_ms = 0;
  std::vector<PageInput> input;
};

// Hands the picture on display to the page: the EGA page shown, or the text screen.
void present_picture(const platform::Machine& m);
// Hands the speaker changes made since the last call to the page (or drops them).
void flush_sound(platform::Machine& m, bool audible);

}  // namespace vormix::frontend
