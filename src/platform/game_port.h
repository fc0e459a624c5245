// The game port at 0x201: stick A's two one-shot timers, counted in polls of the port.
#pragma once
#include <cstdint>

namespace vormix::platform {

// A count at or above this never times out: the axis does not answer.
inline constexpr uint16_t AXIS_ABSENT = 0x8000;

struct GamePort {
  uint16_t stick_x = AXIS_ABSENT;  // polls each axis bit stays 1 after a fire
  uint16_t stick_y = AXIS_ABSENT;
  uint16_t polls_since_fire = 0;
  bool fired = false;
};

void game_port_write(GamePort& port);    // any write fires the one-shots
uint8_t game_port_read(GamePort& port);  // bits 0..3 axes (1 while running), 4..7 buttons (1 = up)

}  // namespace vormix::platform
