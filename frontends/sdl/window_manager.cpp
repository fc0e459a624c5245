/*
 * Asks the X server whether a window manager has announced itself, and answers true wherever that
 * cannot be asked, as on another video backend.
 */
#include "sdl/window_manager.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace vormix::frontend {

bool window_manager_present(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout; unset, the query fails.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // A window manager of today names its own window on the root window.
  Display* d = info.info.x11.display;
  // With True the atom is only looked up, not created: None means no client ever named it.
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                        &after, &data) == Success &&
                     data != nullptr && items == 1;
  if (data != nullptr) XFree(data);
  return named;
#else
  (void)window;
  return true;
#endif
}

}  // namespace vormix::frontend
