#include "sdl/shared_pixels.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

namespace vormix::frontend {

#if defined(SDL_VIDEO_DRIVER_X11)

struct SharedPixels {
  // A connection of its own: the server's word that it took a picture comes on it and not among
  // the window's events, which are then only looked at when there are some.
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  unsigned long last_put = 0;  // the request whose completion says the memory is free again
  bool put_pending = false;
};

namespace {

bool attach_failed = false;
int note_attach_error(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

void free_image(SharedPixels& p) {
  if (p.surface != nullptr) SDL_FreeSurface(p.surface);
  p.surface = nullptr;
  if (p.image == nullptr) return;
  shared_pixels_wait(&p);
  XShmDetach(p.display, &p.segment);
  p.image->data = nullptr;  // the shared memory is not the image library's to free
  XDestroyImage(p.image);
  p.image = nullptr;
  shmdt(p.segment.shmaddr);
  p.segment = XShmSegmentInfo{};
}

// The image and its shared memory for a window of w x h; false when the server refuses it (a
// server on another machine shares no memory with us).
bool make_image(SharedPixels& p, int w, int h) {
  p.image = XShmCreateImage(p.display, p.visual, static_cast<unsigned>(p.depth), ZPixmap, nullptr, &p.segment,
                            static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (p.image == nullptr) return false;
  const size_t bytes = static_cast<size_t>(p.image->bytes_per_line) * static_cast<size_t>(h);
  p.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* memory = p.segment.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(p.segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    if (p.segment.shmid >= 0) shmctl(p.segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(p.image);
    p.image = nullptr;
    return false;
  }
  p.segment.shmaddr = p.image->data = static_cast<char*>(memory);
  p.segment.readOnly = False;
  attach_failed = false;
  XErrorHandler previous = XSetErrorHandler(note_attach_error);
  const bool attached = XShmAttach(p.display, &p.segment) != 0;
  XSync(p.display, False);
  XSetErrorHandler(previous);
  // Gone once both sides let go of it, also when the program ends without a word.
  shmctl(p.segment.shmid, IPC_RMID, nullptr);
  if (!attached || attach_failed) {
    p.image->data = nullptr;
    XDestroyImage(p.image);
    p.image = nullptr;
    shmdt(memory);
    return false;
  }
  p.surface = SDL_CreateRGBSurfaceFrom(memory, w, h, p.image->bits_per_pixel, p.image->bytes_per_line,
                                       static_cast<Uint32>(p.image->red_mask), static_cast<Uint32>(p.image->green_mask),
                                       static_cast<Uint32>(p.image->blue_mask), 0);
  return p.surface != nullptr;
}

}  // namespace

SharedPixels* shared_pixels_open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
  if (display == nullptr) return nullptr;
  XWindowAttributes attributes;
  if (XShmQueryExtension(display) == 0 || XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto* p = new SharedPixels;
  p->display = display;
  p->window = info.info.x11.window;
  p->visual = attributes.visual;
  p->depth = attributes.depth;
  p->gc = XCreateGC(display, p->window, 0, nullptr);
  if (!make_image(*p, std::max(attributes.width, 1), std::max(attributes.height, 1))) {
    shared_pixels_close(p);
    return nullptr;
  }
  return p;
}

void shared_pixels_close(SharedPixels* p) {
  if (p == nullptr) return;
  free_image(*p);
  if (p->gc != nullptr) XFreeGC(p->display, p->gc);
  XCloseDisplay(p->display);
  delete p;
}

SDL_Surface* shared_pixels_surface(SharedPixels* p, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  if (p->surface != nullptr && p->surface->w == w && p->surface->h == h) return p->surface;
  free_image(*p);
  if (!make_image(*p, w, h)) free_image(*p);
  return p->surface;
}

bool shared_pixels_wait(SharedPixels* p) {
  if (!p->put_pending) return false;
  p->put_pending = false;
  // Normally the completion came long ago: one read of the connection finds it. Nothing else
  // comes on this connection.
  XEventsQueued(p->display, QueuedAfterReading);
  XEvent e;
  while (XQLength(p->display) > 0) XNextEvent(p->display, &e);
  if (XLastKnownRequestProcessed(p->display) >= p->last_put) return false;
  XSync(p->display, False);
  return true;
}

void shared_pixels_put(SharedPixels* p, const SDL_Rect* rects, int count) {
  if (p->image == nullptr || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    // Only the last put asks for a completion event: the server takes them in order.
    XShmPutImage(p->display, p->window, p->gc, p->image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                 static_cast<unsigned>(r.h), i == count - 1 ? True : False);
  }
  p->last_put = NextRequest(p->display) - 1;
  p->put_pending = true;
  XFlush(p->display);
}

#else

struct SharedPixels {};
SharedPixels* shared_pixels_open(SDL_Window*) { return nullptr; }
void shared_pixels_close(SharedPixels*) {}
SDL_Surface* shared_pixels_surface(SharedPixels*, int, int) { return nullptr; }
bool shared_pixels_wait(SharedPixels*) { return false; }
void shared_pixels_put(SharedPixels*, const SDL_Rect*, int) {}

#endif

}  // namespace vormix::frontend
