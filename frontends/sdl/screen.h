// The window and the picture in it: the shown EGA page through the palette, scaled with sharp
// pixels into a letterboxed rectangle of the window's drawable area.
#pragma once
#include <SDL2/SDL_render.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "headless/options.h"
#include "platform/ega.h"

namespace vormix::frontend {

inline constexpr const char* WINDOW_TITLE = "VORMIX MAN";

struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool square_pixels = false;
  bool integer_scale = false;
  std::vector<uint32_t> shown;    // what the window shows, 0xRRGGBB
  std::vector<uint32_t> scratch;  // the machine's picture, to compare
  uint64_t presents = 0;
};

// Opens the window (SDL video must be initialised); false with the reason in `error`.
bool screen_open(Screen& s, const Options& options, std::string& error);
void screen_close(Screen& s);
// Shows the machine's picture if it differs from what the window shows; true when it did.
bool screen_update(Screen& s, const platform::Ega& ega);
// Draws what the window shows again (after an expose, a resize, a change of mode).
void screen_redraw(Screen& s);
void screen_toggle_fullscreen(Screen& s);
void screen_set_paused(Screen& s, bool paused);

}  // namespace vormix::frontend
