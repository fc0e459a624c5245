// The virtual clock and the devices on it. Time moves only in advance_to: it steps from event
// to event (timer tick, input arrival, the caller's target), so a wait costs as many steps as
// things happen in it, however long it is.
#include "platform/machine.h"

#include <algorithm>

namespace vormix::platform {
namespace {

constexpr uint8_t INT_TIMER = 8;
constexpr uint32_t BIOS_TICKS_PER_DAY = 0x1800B0;

// The BIOS's own INT 8 handler: it keeps the time of day.
void bios_timer_handler(void* context) {
  Machine& m = *static_cast<Machine*>(context);
  if (++m.bios_tick_count >= BIOS_TICKS_PER_DAY) m.bios_tick_count = 0;
}

void run_tick(Machine& m) {
  ++m.ticks;
  m.next_tick += TICK_CYCLES;
  if (!m.interrupts_enabled) {
    // The interrupt controller holds one request; ticks beyond it while masked are lost.
    m.tick_pending = true;
    return;
  }
  if (m.int8.handler != nullptr) m.int8.handler(m.int8.context);
}

[[noreturn]] void halt(Machine& m) {
  m.halted = true;
  if (m.host != nullptr) m.host->halting(m);
  throw MachineHalt{};
}

void deliver(Machine& m, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::key: keyboard_push(m.keyboard, e.key); break;
    case InputEvent::Kind::stick:
      m.game_port.stick_x = e.x;
      m.game_port.stick_y = e.y;
      break;
    case InputEvent::Kind::brk:
    case InputEvent::Kind::end: halt(m);
  }
}

bool input_due(const Machine& m) { return !m.pending.empty() && m.pending.front().stamp <= m.cycles; }

// Moves the clock to `target`, running every tick and delivering every input event due on the
// way; at one instant the tick comes before input, and input in the order it was queued. With
// `until_input` it stops at the first delivery, also of input the host queued meanwhile, so that
// input queued during a wait is seen when it would have been had it been queued before.
void advance_to(Machine& m, uint64_t target, bool until_input = false) {
  if (m.halted) throw MachineHalt{};
  while (m.cycles < target || input_due(m)) {
    if (m.host != nullptr) m.host->before_advance(m, target);
    m.cycles = machine_next_stop(m, target);
    if (m.next_tick == m.cycles) run_tick(m);
    bool delivered = false;
    while (input_due(m)) {
      const InputEvent e = m.pending.front();
      m.pending.pop_front();
      if (m.host != nullptr) m.host->delivered(m, e);
      deliver(m, e);
      delivered = true;
    }
    if (until_input && delivered) return;
  }
}

// After every event stamped no later: almost always at the end, so it goes there and moves back
// past any stamped later (a deque's insert in the middle would be most of the page's queue code).
void queue(Machine& m, InputEvent e) {
  e.stamp = std::max(e.stamp, m.cycles);
  m.pending.push_back(e);
  for (auto at = m.pending.end() - 1; at != m.pending.begin() && (at - 1)->stamp > e.stamp; --at)
    std::iter_swap(at, at - 1);
}

bool in_retrace(const Machine& m) {
  const uint64_t k = retraces_at(m.cycles);
  return k > 0 && retrace_start(k) == m.cycles;
}

}  // namespace

uint64_t machine_next_stop(const Machine& m, uint64_t target) {
  uint64_t stop = std::max(target, m.cycles);
  stop = std::min(stop, std::max(m.next_tick, m.cycles));
  if (!m.pending.empty()) stop = std::min(stop, std::max(m.pending.front().stamp, m.cycles));
  return stop;
}

void machine_reset(Machine& m) {
  dos_close_all(m.dos);
  m.cycles = 0;
  m.next_tick = TICK_CYCLES;
  m.ticks = 0;
  m.retraces_used = 0;
  m.bios_tick_count = 0;
  m.interrupts_enabled = true;
  m.tick_pending = false;
  m.int8 = {&bios_timer_handler, &m};
  m.ega = Ega{};
  m.speaker = Speaker{};
  m.keyboard = Keyboard{};
  m.game_port = GamePort{};
  m.dos = DosFiles{};
  m.text = TextConsole{};
  text_reset(m.text);
  m.pending.clear();
  m.halted = false;
}

void machine_queue_key(Machine& m, uint64_t stamp, KeyStroke key) {
  InputEvent e;
  e.stamp = stamp;
  e.kind = InputEvent::Kind::key;
  e.key = key;
  queue(m, e);
}

void machine_queue_stick(Machine& m, uint64_t stamp, uint16_t x, uint16_t y) {
  InputEvent e;
  e.stamp = stamp;
  e.kind = InputEvent::Kind::stick;
  e.x = x;
  e.y = y;
  queue(m, e);
}

void machine_queue_break(Machine& m, uint64_t stamp) {
  InputEvent e;
  e.stamp = stamp;
  e.kind = InputEvent::Kind::brk;
  queue(m, e);
}

void machine_queue_end(Machine& m, uint64_t stamp) {
  InputEvent e;
  e.stamp = stamp;
  e.kind = InputEvent::Kind::end;
  queue(m, e);
}

void machine_wait_retrace(Machine& m) {
  if (m.host != nullptr) m.host->page_shown(m);
  // The first retrace that has not begun before now; one starting exactly now counts.
  uint64_t k = retraces_at(m.cycles);
  if (!in_retrace(m)) ++k;
  k = std::max(k, m.retraces_used + 1);
  advance_to(m, retrace_start(k));
  m.retraces_used = k;
}

void machine_idle(Machine& m) {
  uint64_t target = m.next_tick;
  if (!m.pending.empty()) target = std::min(target, std::max(m.pending.front().stamp, m.cycles));
  advance_to(m, target, true);
}

void machine_run_until(Machine& m, uint64_t target) { advance_to(m, target); }

void machine_mask_interrupts(Machine& m) { m.interrupts_enabled = false; }

void machine_unmask_interrupts(Machine& m) {
  m.interrupts_enabled = true;
  if (m.tick_pending) {
    m.tick_pending = false;
    if (m.int8.handler != nullptr) m.int8.handler(m.int8.context);
  }
}

InterruptVector dos_get_vector(Machine& m, uint8_t number) { return number == INT_TIMER ? m.int8 : InterruptVector{}; }

void dos_set_vector(Machine& m, uint8_t number, InterruptVector vector) {
  if (number == INT_TIMER) m.int8 = vector;
}

void port_out(Machine& m, uint16_t port, uint8_t value) {
  switch (port) {
    case 0x42: speaker_write_count(m.speaker, value, m.cycles); break;
    case 0x43: speaker_write_control(m.speaker, value, m.cycles); break;
    case 0x61: speaker_write_port61(m.speaker, value, m.cycles); break;
    case 0x201: game_port_write(m.game_port); break;
    default: break;
  }
}

uint8_t port_in(Machine& m, uint16_t port) {
  switch (port) {
    case 0x61: return m.speaker.port61;
    case 0x201: return game_port_read(m.game_port);
    // Bit 3 (vertical retrace) and bit 0 (display off) only at the very cycle a retrace starts:
    // polling cannot make time pass, so a retrace wait goes through machine_wait_retrace.
    case 0x3DA: return in_retrace(m) ? 0x09 : 0x00;
    default: return 0xFF;
  }
}

void machine_set_video_mode(Machine& m, uint8_t mode) {
  bios_set_video_mode(m.ega, mode);
  if (mode == 0x03) text_reset(m.text);
}

bool dos_char_waiting(Machine& m) { return m.keyboard.dos_scan_pending || bios_key_waiting(m.keyboard); }

uint8_t dos_read_char(Machine& m) {
  Keyboard& kb = m.keyboard;
  if (kb.dos_scan_pending) {
    kb.dos_scan_pending = false;
    return kb.dos_pending_scan;
  }
  while (!bios_key_waiting(kb)) machine_idle(m);
  const KeyStroke key = bios_take_key(kb);
  if (key.ch == 0x00 || key.ch == 0xE0) {
    kb.dos_scan_pending = true;
    kb.dos_pending_scan = key.scan;
    return 0;
  }
  return key.ch;
}

}  // namespace vormix::platform
