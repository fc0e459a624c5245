// The window and the picture in it: the shown EGA page through the palette, enlarged with sharp
// pixels into a letterboxed rectangle of the window. The enlarging is done here, into the
// window's own pixels, and only where the picture changed: no graphics library is loaded, which
// keeps the program small and cheap also where no graphics hardware helps. On a local X server
// those pixels are memory shared with the server; elsewhere they are SDL's window surface.
#pragma once
#include <SDL2/SDL_rect.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/options.h"
#include "platform/ega.h"
#include "sdl/picture_layout.h"
#include "sdl/scanlines.h"
#include "sdl/shared_pixels.h"
#include "sdl/shown_page.h"
#include "sdl/signs.h"

namespace vormix::frontend {

inline constexpr const char* WINDOW_TITLE = "VORMIX MAN";

struct Screen {
  SDL_Window* window = nullptr;
  bool square_pixels = false;
  bool integer_scale = false;
  ShownPage picture;  // what the window shows
  SharedPixels* shared = nullptr;  // null: SDL's window surface
  // The layout the window's pixels were drawn for; a change means drawing everything anew.
  SDL_Surface* surface = nullptr;
  int surface_w = 0, surface_h = 0;
  Rect place;
  std::vector<int> column_source;  // for each column of `place`, the picture column it shows
  int column_ratio = 0;  // window columns a picture column, where that is a whole number; else 0
  std::vector<int> row_source;     // for each row of `place`, the picture row
  std::vector<SDL_Rect> dirty;
  // Picture byte columns of each row to show again at the next update besides those the machine
  // changed: where something drawn over the picture came or went (screen_mark).
  RowChanges marked{};
  // Each changed rectangle drawn whole rather than only its changed rows: the plain way, which
  // the tests compare the other with.
  bool draw_whole_parts = false;
  uint64_t presents = 0;
  Scanlines scanlines;  // --picture scanlines: each window row of the picture darkened by its weight
  // Drawn over the picture: the signs and, for each picture row, whether they touch it.
  Signs signs;
  std::vector<uint32_t> sign_layer;
  std::vector<bool> sign_rows;
  std::vector<uint32_t> composed_row;
  // Fullscreen without a window manager: the window itself made as large as the display,
  // without a frame; and where it stood before.
  bool own_fullscreen = false;
  SDL_Rect windowed{};
};

// Opens the window (SDL video must be initialised); false with the reason in `error`. A --scale
// too large for the screen becomes the largest that fits, with a line saying so in `notice`.
bool screen_open(Screen& s, const Options& options, std::string& error, std::string& notice);
void screen_close(Screen& s);
// Shows the machine's picture where it differs from what the window shows; true when it did.
bool screen_update(Screen& s, const platform::Ega& ega);
// Draws the whole window again (after an expose, a resize, a change of mode).
void screen_redraw(Screen& s);
void screen_toggle_fullscreen(Screen& s);
void screen_set_paused(Screen& s, bool paused);
// The picture with the gaps between its lines from now on, or sharp.
void screen_set_scanlines(Screen& s, bool on);
// Shows these signs over the picture from now on.
void screen_set_signs(Screen& s, const Signs& signs);
// Something drawn over the picture in picture pixels [x, x + w) x [y, y + h) came, went or
// changed: that part is shown again at the next screen_update.
void screen_mark(Screen& s, int x, int y, int w, int h);
bool screen_fullscreen(const Screen& s);

}  // namespace vormix::frontend
