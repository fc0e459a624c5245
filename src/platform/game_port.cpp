// Stick A of the game port: after a fire, each axis bit stays 1 for as many port reads as its
// count says; an axis at AXIS_ABSENT never comes back down. Stick B and the buttons are absent.
#include "platform/game_port.h"

namespace vormix::platform {
namespace {

bool axis_running(const GamePort& port, uint16_t count) {
  if (count >= AXIS_ABSENT) return true;
  return port.fired && port.polls_since_fire < count;
}

}  // namespace

void game_port_write(GamePort& port) {
  port.fired = true;
  port.polls_since_fire = 0;
}

uint8_t game_port_read(GamePort& port) {
  uint8_t bits = 0xFC;  // stick B's axes and all four buttons (1 = not pressed)
  if (axis_running(port, port.stick_x)) bits |= 1;
  if (axis_running(port, port.stick_y)) bits |= 2;
  if (port.polls_since_fire != 0xFFFF) ++port.polls_since_fire;
  return bits;
}

}  // namespace vormix::platform
