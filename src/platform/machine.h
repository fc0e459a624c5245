// The PC substitute: one virtual clock driving the timer interrupt, the retrace signal and the
// arrival of input, plus the devices the game talks to. Time passes only inside the waits below.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/game_port.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/text_console.h"

namespace vormix::platform {

// An interrupt vector: a handler and what it works on.
struct InterruptVector {
  void (*handler)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const InterruptVector&) const = default;
};

struct InputEvent {
  enum class Kind : uint8_t { key, stick, brk, end };
  uint64_t stamp = 0;  // cycles
  Kind kind = Kind::key;
  KeyStroke key{};
  uint16_t x = 0, y = 0;  // stick counts
};

// Thrown out of a wait when the run ends (window closed, --frames reached, signal, break).
struct MachineHalt {};

struct Machine {
  uint64_t cycles = 0;
  uint64_t next_tick = TICK_CYCLES;
  uint64_t ticks = 0;
  uint64_t retraces_used = 0;  // the last retrace a flip has waited for
  uint32_t bios_tick_count = 0;  // the BIOS's own tick count at 0040:006C
  bool interrupts_enabled = true;
  bool tick_pending = false;  // a tick that fell due while interrupts were masked
  InterruptVector int8{};
  Ega ega;
  Speaker speaker;
  Keyboard keyboard;
  GamePort game_port;
  DosFiles dos;
  TextConsole text;
  std::deque<InputEvent> pending;  // input not yet delivered, in stamp order
  Host* host = nullptr;
  bool halted = false;
};

// Resets every device to its power-on state; the timer vector points at the BIOS handler.
void machine_reset(Machine& m);

// Input from a host; an event stamped before now is taken as stamped now.
void machine_queue_key(Machine& m, uint64_t stamp, KeyStroke key);
void machine_queue_stick(Machine& m, uint64_t stamp, uint16_t x, uint16_t y);
void machine_queue_break(Machine& m, uint64_t stamp);
void machine_queue_end(Machine& m, uint64_t stamp);

// Waits. Each advances the clock, running the timer interrupt at every tick it crosses and
// delivering input as its stamp passes; each throws MachineHalt when the run ends meanwhile,
// and at once when it has already ended.
// Polling port 0x3DA until bit 3 is set, for a retrace that no earlier flip has used: the
// first retrace starting at or after now, and never one an earlier call took. Tells the host
// the page was shown before it waits.
void machine_wait_retrace(Machine& m);
// Lets time run to the next thing that can change what a polling loop sees: the next timer
// tick or the next input event.
void machine_idle(Machine& m);
// Lets time run to `target` (cycles).
void machine_run_until(Machine& m, uint64_t target);

// CLI / STI.
void machine_mask_interrupts(Machine& m);
void machine_unmask_interrupts(Machine& m);

// DOS INT 21h AH=35h / AH=25h for INT 8.
InterruptVector dos_get_vector(Machine& m, uint8_t number);
void dos_set_vector(Machine& m, uint8_t number, InterruptVector vector);

// Ports: 0x42, 0x43, 0x61 (timer channel 2 and speaker), 0x201 (game port), 0x3DA (retrace).
// Reading a port costs no time, so 0x3DA shows the retrace only at the cycle one begins; a
// loop polling it must wait with machine_wait_retrace instead.
void port_out(Machine& m, uint16_t port, uint8_t value);
uint8_t port_in(Machine& m, uint16_t port);

// BIOS mode set through the machine: mode 03h also clears the text screen.
void machine_set_video_mode(Machine& m, uint8_t mode);

// DOS console input (INT 21h): 0Bh is a character waiting? 07h read one without echo, waiting
// for it; an extended key reads as 0 and then its scan code.
bool dos_char_waiting(Machine& m);
uint8_t dos_read_char(Machine& m);

// The instant a machine standing at m.cycles on its way to `target` steps to next: the target,
// the next timer tick or the next input event, whichever comes first (now, for input already due).
uint64_t machine_next_stop(const Machine& m, uint64_t target);

// Retraces (display periods) since start-up.
inline uint64_t machine_retraces(const Machine& m) { return retraces_at(m.cycles); }

}  // namespace vormix::platform
