// Whether a window manager looks after the windows: without one (a kiosk, a handheld's bare X
// server) nobody makes a window fullscreen but the program itself.
#pragma once
#include <SDL2/SDL_video.h>

namespace vormix::frontend {

// False only where it can be told that none is there (X11 without a window manager).
bool window_manager_present(SDL_Window* window);

}  // namespace vormix::frontend
