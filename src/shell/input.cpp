// Keyboard reads, the tick waits that keep the keyboard buffer from overflowing, and the
// game-port count.
#include "shell/input.h"

#include "platform/machine.h"

namespace vormix {
namespace {

// 16 or more of the buffer's 32 bytes in use (8 or more keys), in either state of the wrap.
bool crowded(const platform::Keyboard& kb) {
  const int16_t held = static_cast<int16_t>(kb.tail - kb.head);
  // Once tail has wrapped below head, the bytes in use are held + 32: -16 means 16 bytes, or 8
  // keys, while -18 means 14 bytes, or 7 keys.
  return held >= 16 || (held < 0 && held >= -16);
}

// timer_tick lowers the countdown, so without the timer handler a non-zero wait never returns. A
// negative n is sign-extended: -1 becomes 65535 ticks.
void wait(Program& p, int8_t n, bool trim) {
  platform::Machine& m = p.machine;
  p.shell.tick_countdown = static_cast<uint16_t>(static_cast<int16_t>(n));
  for (;;) {
    if (crowded(m.keyboard)) {
      while (platform::bios_key_waiting(m.keyboard)) {
        platform::bios_take_key(m.keyboard);
        if (trim && !crowded(m.keyboard)) break;
      }
    }
    // Tested after the buffer check, so a wait of 0 still relieves a crowded buffer once.
    if (p.shell.tick_countdown == 0) return;
    platform::machine_idle(m);
  }
}

}  // namespace

int16_t read_key(Program& p) {
  platform::Keyboard& kb = p.machine.keyboard;
  if (!platform::bios_key_waiting(kb)) return KEY_NONE;
  const platform::KeyStroke key = platform::bios_take_key(kb);
  switch (key.scan) {
    case 0x48: return DIR_UP;
    case 0x4B: return DIR_LEFT;
    case 0x4D: return DIR_RIGHT;
    case 0x50: return DIR_DOWN;
    default: break;
  }
  if (key.ch == 'q' || key.ch == 'Q') return KEY_QUIT;
  return KEY_OTHER;
}

void wait_ticks(Program& p, int8_t n) { wait(p, n, false); }

void wait_ticks_trim(Program& p, int8_t n) { wait(p, n, true); }

void read_joystick(Program& p, uint8_t mask_x, uint8_t mask_y, uint16_t& x, uint16_t& y) {
  platform::Machine& m = p.machine;
  uint16_t count_x = 0;
  uint16_t count_y = 0;
  const uint8_t both = static_cast<uint8_t>(mask_x + mask_y);
  platform::machine_mask_interrupts(m);
  platform::port_out(m, 0x201, 0xFF);
  // Each axis counts the passes in which its bit is high. The loop ends when both bits are low or
  // either count reaches a timeout bit. Interrupts stay masked because a tick in mid-count would
  // make the result too small.
  for (;;) {
    const uint8_t bits = platform::port_in(m, 0x201);
    if ((count_x | count_y) & JOYSTICK_TIMEOUT) break;
    if (bits & mask_x) ++count_x;
    if (bits & mask_y) ++count_y;
    if ((bits & both) == 0) break;
  }
  platform::machine_unmask_interrupts(m);
  x = count_x;
  y = count_y;
}

void detect_joystick(Program& p) {
  ShellState& s = p.shell;
  // Read before the option is looked at, so the centres are filled in even when the option turns
  // the joystick off.
  read_joystick(p, 1, 2, s.joystick_centre_x, s.joystick_centre_y);
  if (s.joystick_option == 1) {
    s.joystick_in_use = 1;
  } else if (s.joystick_option == 0) {
    s.joystick_in_use = 0;
  } else {
    s.joystick_in_use =
        s.joystick_centre_x < JOYSTICK_PRESENT_LIMIT && s.joystick_centre_y < JOYSTICK_PRESENT_LIMIT ? 1 : 0;
  }
}

}  // namespace vormix
