// The window's pixels in memory shared with a local X server (MIT-SHM): a picture goes to the
// display as one request, without the blocking round trip SDL's own window surface makes after
// each one. The memory is written again only once the server has said (with an event on a
// connection of our own, long there by then) that it has taken the last picture.
#pragma once
#include <SDL2/SDL_rect.h>
#include <SDL2/SDL_surface.h>
#include <SDL2/SDL_video.h>

#include <cstdint>

namespace vormix::frontend {

struct SharedPixels;

// Null where the window is not on a local X server that shares memory (then the window surface
// of SDL it is).
SharedPixels* shared_pixels_open(SDL_Window* window);
void shared_pixels_close(SharedPixels* p);
// A surface over the shared memory of w x h pixels (made anew when the size changed); null when
// none can be made. It may be written once shared_pixels_wait has returned.
SDL_Surface* shared_pixels_surface(SharedPixels* p, int w, int h);
// Returns once the server has taken the last picture; true when it had to be waited for.
bool shared_pixels_wait(SharedPixels* p);
// Puts these rectangles of the surface into the window.
void shared_pixels_put(SharedPixels* p, const SDL_Rect* rects, int count);

}  // namespace vormix::frontend
