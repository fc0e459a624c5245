#include "sdl/event_look.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace vormix::frontend {
namespace {

// False only when the window system is known to have nothing for the pump.
bool window_system_has_events(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* d = info.info.x11.display;
  // Events read already or waiting to be read mean a pump. (What SDL asks of the server it sends
  // itself; a flush here would also read the connection.)
  if (XQLength(d) > 0) return true;
  pollfd connection{ConnectionNumber(d), POLLIN, 0};
  return poll(&connection, 1, 0) != 0;
#else
  (void)window;
  return true;
#endif
}

}  // namespace

void look_at_events(EventLook& look, uint64_t period, SDL_Window* window, bool controller_open) {
  if (period == look.period) return;
  look.period = period;
  if (!controller_open && ++look.glances < FULL_PUMP_PERIODS && !window_system_has_events(window)) return;
  look.glances = 0;
  ++look.pumps;
  SDL_PumpEvents();
}

}  // namespace vormix::frontend
