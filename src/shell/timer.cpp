// The INT 8 hook: it counts the waits down and plays the current tune on the speaker, one
// entry fetched whenever the note under way has run out.
#include "shell/timer.h"

#include "platform/machine.h"

namespace vormix {
namespace {

constexpr uint8_t INT_TIMER = 8;

void timer_interrupt(void* context) { timer_tick(*static_cast<Program*>(context)); }

void speaker_off(platform::Machine& m) {
  platform::port_out(m, 0x61, static_cast<uint8_t>(platform::port_in(m, 0x61) & ~3u));
}

void speaker_on(platform::Machine& m) {
  platform::port_out(m, 0x61, static_cast<uint8_t>(platform::port_in(m, 0x61) | 3u));
}

void set_tone(platform::Machine& m, uint16_t divisor) {
  platform::port_out(m, 0x43, 0xB6);
  platform::port_out(m, 0x42, static_cast<uint8_t>(divisor & 0xFF));
  platform::port_out(m, 0x42, static_cast<uint8_t>(divisor >> 8));
}

}  // namespace

// The old vector is saved before it is replaced, because timer_tick passes every tick on to it.
// Install only once: a second call would save this hook as its own predecessor, and timer_tick
// would call itself without end.
void install_timer_handler(Program& p) {
  p.shell.old_timer_vector = platform::dos_get_vector(p.machine, INT_TIMER);
  platform::dos_set_vector(p.machine, INT_TIMER, {&timer_interrupt, &p});
}

void remove_timer_handler(Program& p) {
  speaker_off(p.machine);
  platform::dos_set_vector(p.machine, INT_TIMER, p.shell.old_timer_vector);
}

void start_tune(Program& p, const TuneEntry* tune) {
  // A tick between the two assignments would fetch from the old tune at index 0, so both change
  // with interrupts masked.
  platform::machine_mask_interrupts(p.machine);
  p.shell.tune_index = 0;
  p.shell.tune_base = tune;
  platform::machine_unmask_interrupts(p.machine);
}

// tune_index moves in steps of 4, so 8 means entry 2. The last note may still be sounding when
// this turns true.
bool tune_finished(const Program& p) { return p.shell.tune_base[p.shell.tune_index / 4].divisor == 0; }

void timer_tick(Program& p) {
  ShellState& s = p.shell;
  if (s.tick_countdown != 0) --s.tick_countdown;
  if (s.note_ticks_left != 0) {
    --s.note_ticks_left;
  } else {
    const TuneEntry& entry = s.tune_base[s.tune_index / 4];
    if (entry.divisor == 0) {
      speaker_off(p.machine);
    } else {
      // The fetching tick is not counted off, so an entry with ticks = 3 sounds for 4 ticks before
      // the next fetch.
      s.note_ticks_left = entry.ticks;
      set_tone(p.machine, entry.divisor);
      speaker_on(p.machine);
      s.tune_index = static_cast<uint16_t>(s.tune_index + 4);
    }
  }
  if (s.old_timer_vector.handler != nullptr) s.old_timer_vector.handler(s.old_timer_vector.context);
}

}  // namespace vormix
