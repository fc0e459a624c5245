#include "sdl/shared_pixels.h"

#include <SDL2/SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace vormix::frontend {

#if defined(SDL_VIDEO_DRIVER_X11)

struct SharedPixels {
  // A connection of its own, in XCB (which reads the connection only when asked): the server's
  // word that it took a picture comes on it and not among the window's events, which are then
  // only looked at when there are some.
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 0;
  uint8_t bits_per_pixel = 0;
  uint8_t scanline_pad = 32;
  uint32_t red = 0, green = 0, blue = 0;
  uint8_t taken = 0;  // the type of the event that says a picture was taken
  xcb_shm_seg_t segment = 0;
  void* memory = nullptr;
  SDL_Surface* surface = nullptr;
  bool put_pending = false;
};

namespace {

void free_image(SharedPixels& p) {
  if (p.surface != nullptr) SDL_FreeSurface(p.surface);
  p.surface = nullptr;
  if (p.memory == nullptr) return;
  shared_pixels_wait(&p);
  xcb_shm_detach(p.connection, p.segment);
  xcb_flush(p.connection);
  shmdt(p.memory);
  p.memory = nullptr;
}

// The shared memory for a window of w x h and a surface over it; false when the server refuses
// it (a server on another machine shares no memory with us).
bool make_image(SharedPixels& p, int w, int h) {
  const int pad = p.scanline_pad;
  const int pitch = (w * p.bits_per_pixel + pad - 1) / pad * pad / 8;
  const int id = shmget(IPC_PRIVATE, static_cast<size_t>(pitch) * static_cast<size_t>(h), IPC_CREAT | 0600);
  if (id < 0) return false;
  void* memory = shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  p.segment = xcb_generate_id(p.connection);
  xcb_generic_error_t* error =
      xcb_request_check(p.connection, xcb_shm_attach_checked(p.connection, p.segment, static_cast<uint32_t>(id), 0));
  // Gone once both sides let go of it, also when the program ends without a word.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    shmdt(memory);
    return false;
  }
  p.memory = memory;
  p.surface = SDL_CreateRGBSurfaceFrom(memory, w, h, p.bits_per_pixel, pitch, p.red, p.green, p.blue, 0);
  return p.surface != nullptr;
}

// The pixel layout of the window's depth and visual; false when the server has none such.
bool find_format(SharedPixels& p, xcb_visualid_t visual) {
  const xcb_setup_t* setup = xcb_get_setup(p.connection);
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
    if (f.data->depth == p.depth) {
      p.bits_per_pixel = f.data->bits_per_pixel;
      p.scanline_pad = f.data->scanline_pad;
    }
  for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s))
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
        if (v.data->visual_id == visual) {
          p.red = v.data->red_mask;
          p.green = v.data->green_mask;
          p.blue = v.data->blue_mask;
          return p.bits_per_pixel == 16 || p.bits_per_pixel == 32;
        }
  return false;
}

}  // namespace

SharedPixels* shared_pixels_open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto* p = new SharedPixels;
  p->connection = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  p->window = static_cast<xcb_window_t>(info.info.x11.window);
  const xcb_query_extension_reply_t* shm =
      xcb_connection_has_error(p->connection) != 0 ? nullptr : xcb_get_extension_data(p->connection, &xcb_shm_id);
  xcb_get_geometry_reply_t* geometry =
      shm == nullptr || shm->present == 0
          ? nullptr
          : xcb_get_geometry_reply(p->connection, xcb_get_geometry(p->connection, p->window), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      geometry == nullptr ? nullptr
                          : xcb_get_window_attributes_reply(
                                p->connection, xcb_get_window_attributes(p->connection, p->window), nullptr);
  bool ready = attributes != nullptr;
  if (ready) {
    p->taken = static_cast<uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
    p->depth = geometry->depth;
    p->gc = xcb_generate_id(p->connection);
    xcb_create_gc(p->connection, p->gc, p->window, 0, nullptr);
    ready = find_format(*p, attributes->visual) && make_image(*p, geometry->width, geometry->height);
  }
  std::free(geometry);
  std::free(attributes);
  if (!ready) {
    shared_pixels_close(p);
    return nullptr;
  }
  return p;
}

void shared_pixels_close(SharedPixels* p) {
  if (p == nullptr) return;
  if (xcb_connection_has_error(p->connection) == 0) {
    free_image(*p);
    if (p->gc != 0) xcb_free_gc(p->connection, p->gc);
  }
  xcb_disconnect(p->connection);
  delete p;
}

SDL_Surface* shared_pixels_surface(SharedPixels* p, int w, int h) {
  if (w <= 0 || h <= 0 || xcb_connection_has_error(p->connection) != 0) return nullptr;
  if (p->surface != nullptr && p->surface->w == w && p->surface->h == h) return p->surface;
  free_image(*p);
  if (!make_image(*p, w, h)) free_image(*p);
  return p->surface;
}

bool shared_pixels_wait(SharedPixels* p) {
  if (!p->put_pending) return false;
  p->put_pending = false;
  // Normally the word came long ago: one read of the connection finds it. Only it and errors
  // (of a window already gone) come on this connection.
  for (bool waited = false;; waited = true) {
    xcb_generic_event_t* e = waited ? xcb_wait_for_event(p->connection) : xcb_poll_for_event(p->connection);
    if (e == nullptr && !waited) continue;
    if (e == nullptr) return true;  // the connection is gone
    const bool taken = (e->response_type & 0x7F) == p->taken;
    std::free(e);
    if (taken) return waited;
  }
}

void shared_pixels_put(SharedPixels* p, const SDL_Rect* rects, int count) {
  if (p->surface == nullptr || count <= 0) return;
  const auto w = static_cast<uint16_t>(p->surface->w), h = static_cast<uint16_t>(p->surface->h);
  for (int i = 0; i < count; ++i) {
    const auto x = static_cast<int16_t>(rects[i].x), y = static_cast<int16_t>(rects[i].y);
    // Only the last put asks for the word: the server takes them in order.
    xcb_shm_put_image(p->connection, p->window, p->gc, w, h, static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                      static_cast<uint16_t>(rects[i].w), static_cast<uint16_t>(rects[i].h), x, y, p->depth,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, i == count - 1 ? 1 : 0, p->segment, 0);
  }
  xcb_flush(p->connection);
  p->put_pending = true;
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
