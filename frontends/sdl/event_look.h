// SDL's event queue brought up to date at most once a display period, and cheaply when nothing
// happened: SDL's own pump asks the window system several times over and looks at every device
// and hotplug monitor, which costs more than a frame of the game. On X11 a glance at the
// connection says whether the window system has anything; the whole pump runs when it has, when
// a controller is open (its input comes through the pump), and every quarter second regardless
// (controllers plugged in, the screen saver held off, focus changes).
#pragma once
#include <SDL2/SDL_video.h>

#include <cstdint>

namespace vormix::frontend {

inline constexpr int FULL_PUMP_PERIODS = 15;

struct EventLook {
  uint64_t period = 0;  // the display period the events were last looked at in
  int glances = 0;      // periods since the last whole pump
  uint64_t pumps = 0;
};

// Looks at the events for display period `period` unless that was done already.
void look_at_events(EventLook& look, uint64_t period, SDL_Window* window, bool controller_open);

}  // namespace vormix::frontend
