#include "sdl/screen.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "icons/hero_icon.h"
#include "sdl/window_manager.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
// Rows compared and sent together.
constexpr int BAND = 8;
constexpr int ROW_BYTES = SCREEN_WIDTH / 8;
static_assert(ROW_BYTES < 64, "a row's byte columns are the bits of one word");

// Byte columns [i0, i1) as bits of a row's changes.
uint64_t byte_columns(int i0, int i1) { return ((uint64_t{1} << (i1 - i0)) - 1) << i0; }

void set_icon(SDL_Window* window) {
  std::vector<uint32_t> argb = hero_icon_argb(ICON_SCALE_WINDOW);
  const int side = ICON_SIZE * ICON_SCALE_WINDOW;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

// Picture colours in the window's pixel format: most windows take 0xRRGGBB as it is.
struct Converter {
  const SDL_PixelFormat* format;
  uint32_t last_in = ~uint32_t{0}, last_out = 0;  // no colour yet: a picture colour has 24 bits
  explicit Converter(const SDL_PixelFormat* f) : format(f) {}
  uint32_t operator()(uint32_t rgb) {
    if (rgb != last_in) {
      last_in = rgb;
      last_out = SDL_MapRGB(format, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                            static_cast<uint8_t>(rgb));
    }
    return last_out;
  }
};

bool takes_xrgb(const SDL_PixelFormat* f) {
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
}

void put_pixel(uint8_t* row, int bytes, int x, uint32_t value) {
  switch (bytes) {
    case 4: reinterpret_cast<uint32_t*>(row)[x] = value; break;
    case 2: reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value); break;
    default: std::memcpy(row + x * bytes, &value, static_cast<size_t>(bytes)); break;
  }
}

SDL_Surface* window_pixels(Screen& s) {
  if (s.shared == nullptr) return SDL_GetWindowSurface(s.window);
  int w = 0, h = 0;
  SDL_GetWindowSize(s.window, &w, &h);
  if (SDL_Surface* surface = shared_pixels_surface(s.shared, w, h)) return surface;
  // The server would not share memory of this size: SDL's way from now on.
  shared_pixels_close(s.shared);
  s.shared = nullptr;
  return SDL_GetWindowSurface(s.window);
}

// Makes sure the layout fits the window's pixels as they are now; true when it had to change.
bool fit_layout(Screen& s) {
  SDL_Surface* surface = window_pixels(s);
  if (surface == nullptr) {
    s.surface = nullptr;
    return false;
  }
  if (surface == s.surface && surface->w == s.surface_w && surface->h == s.surface_h) return false;
  s.surface = surface;
  s.surface_w = surface->w;
  s.surface_h = surface->h;
  s.place = picture_rect(surface->w, surface->h, s.square_pixels, s.integer_scale);
  s.column_source.resize(static_cast<size_t>(std::max(0, s.place.w)));
  s.row_source.resize(static_cast<size_t>(std::max(0, s.place.h)));
  for (int x = 0; x < s.place.w; ++x) s.column_source[static_cast<size_t>(x)] = x * SCREEN_WIDTH / s.place.w;
  for (int y = 0; y < s.place.h; ++y) s.row_source[static_cast<size_t>(y)] = y * SCREEN_HEIGHT / s.place.h;
  s.column_ratio = s.place.w % SCREEN_WIDTH == 0 ? s.place.w / SCREEN_WIDTH : 0;
  scanlines_fit(s.scanlines, s.place.h, SCREEN_HEIGHT);
  return true;
}

// The first row (column) of `place` that shows picture row (column) `n`, n = 0 .. size.
int first_row(const Screen& s, int n) { return (n * s.place.h + SCREEN_HEIGHT - 1) / SCREEN_HEIGHT; }
int first_column(const Screen& s, int n) { return (n * s.place.w + SCREEN_WIDTH - 1) / SCREEN_WIDTH; }

// Before the window's pixels are written: shared with the X server, they may still be being
// read for the picture before.
void wait_for_pixels(Screen& s) {
  if (s.shared != nullptr) shared_pixels_wait(s.shared);
}

// The window rectangle that shows picture columns [x0, x1) of rows [y0, y1), clipped to the
// window; empty where none of it is in the window.
SDL_Rect window_part(const Screen& s, int x0, int x1, int y0, int y1) {
  const int dx0 = std::max(first_column(s, x0), -s.place.x);
  const int dx1 = std::min(first_column(s, x1), s.surface->w - s.place.x);
  const int dy0 = std::max(first_row(s, y0), -s.place.y);
  const int dy1 = std::min(first_row(s, y1), s.surface->h - s.place.y);
  if (dx1 <= dx0 || dy1 <= dy0) return SDL_Rect{0, 0, 0, 0};
  return SDL_Rect{s.place.x + dx0, s.place.y + dy0, dx1 - dx0, dy1 - dy0};
}

// Draws picture columns [x0, x1) of rows [y0, y1) into the surface; returns the window
// rectangle it covered (clipped to the window).
SDL_Rect draw_part(Screen& s, int x0, int x1, int y0, int y1) {
  const SDL_Rect part = window_part(s, x0, x1, y0, y1);
  if (part.w == 0) return part;
  wait_for_pixels(s);
  SDL_Surface* surface = s.surface;
  const int dx0 = part.x - s.place.x, dx1 = dx0 + part.w;
  const int dy0 = part.y - s.place.y, dy1 = dy0 + part.h;
  const int bytes = surface->format->BytesPerPixel;
  const bool direct = takes_xrgb(surface->format);
  Converter convert(surface->format);
  int drawn_source = -1;
  for (int dy = dy0; dy < dy1; ++dy) {
    const int sy = s.row_source[static_cast<size_t>(dy)];
    auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(s.place.y + dy) * surface->pitch +
                static_cast<ptrdiff_t>(s.place.x) * bytes;
    if (sy == drawn_source) {
      // The same picture row again: copy the window row above.
      std::memcpy(row + dx0 * bytes, row - surface->pitch + dx0 * bytes, static_cast<size_t>((dx1 - dx0) * bytes));
      continue;
    }
    const uint32_t* src = &s.picture.pixels[static_cast<size_t>(sy * SCREEN_WIDTH)];
    if (!s.sign_rows.empty() && s.sign_rows[static_cast<size_t>(sy)]) {
      const uint32_t* sign = &s.sign_layer[static_cast<size_t>(sy * SCREEN_WIDTH)];
      for (int x = x0; x < x1; ++x)
        s.composed_row[static_cast<size_t>(x)] = (sign[x] & SIGN_PIXEL) != 0 ? sign[x] & 0xFFFFFF : src[x];
      src = s.composed_row.data();
    }
    const int* column = s.column_source.data();
    const int k = s.column_ratio;
    if (direct && k > 0 && dx0 % k == 0 && dx1 % k == 0) {
      // A whole number of window columns to a picture column: each pixel k times, no table.
      auto* out = reinterpret_cast<uint32_t*>(row) + dx0;
      for (int sx = dx0 / k; sx < dx1 / k; ++sx, out += k) std::fill_n(out, k, src[sx]);
    } else if (direct) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int dx = dx0; dx < dx1; ++dx) out[dx] = src[column[dx]];
    } else {
      for (int dx = dx0; dx < dx1; ++dx) put_pixel(row, bytes, dx, convert(src[column[dx]]));
    }
    drawn_source = sy;
  }
  if (direct && s.scanlines.on)
    for (int dy = dy0; dy < dy1; ++dy)
      scanlines_dim(s.scanlines, dy,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                static_cast<ptrdiff_t>(s.place.y + dy) * surface->pitch) +
                        s.place.x + dx0,
                    dx1 - dx0);
  return part;
}

// Draws the rows of band [y0, y1) that changed in byte columns [i0, i1), each only from its own
// first to its last changed byte column there: a sprite a few rows high, or moving by a pixel,
// leaves much of the band's rectangle as it was, and writing into the window's pixels is the
// largest part of the cost of showing a picture. The plain way draws the whole rectangle.
void draw_changed_rows(Screen& s, const RowChanges& changes, int i0, int i1, int y0, int y1) {
  if (s.draw_whole_parts) {
    draw_part(s, 8 * i0, 8 * i1, y0, y1);
    return;
  }
  const uint64_t run = byte_columns(i0, i1);
  for (int y = y0; y < y1; ++y) {
    const uint64_t row = changes[static_cast<size_t>(y)] & run;
    if (row == 0) continue;
    const int first = std::countr_zero(row), last = 63 - std::countl_zero(row);
    draw_part(s, 8 * first, 8 * (last + 1), y, y + 1);
  }
}

void send(Screen& s, const SDL_Rect* rects, int count) {
  if (count > 0 && s.shared != nullptr) shared_pixels_put(s.shared, rects, count);
  else if (count > 0) SDL_UpdateWindowSurfaceRects(s.window, rects, count);
  ++s.presents;
}

// Without a window manager a fullscreen request is answered by nobody (SDL would draw a
// display-sized picture into the window as it was): the window covers the display itself.
void set_own_fullscreen(Screen& s, bool on) {
  if (on == s.own_fullscreen) return;
  if (on) {
    SDL_GetWindowPosition(s.window, &s.windowed.x, &s.windowed.y);
    SDL_GetWindowSize(s.window, &s.windowed.w, &s.windowed.h);
    SDL_Rect display{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(s.window), 0), &display) != 0) return;
    SDL_SetWindowBordered(s.window, SDL_FALSE);
    SDL_SetWindowPosition(s.window, display.x, display.y);
    SDL_SetWindowSize(s.window, display.w, display.h);
  } else {
    SDL_SetWindowSize(s.window, s.windowed.w, s.windowed.h);
    SDL_SetWindowPosition(s.window, s.windowed.x, s.windowed.y);
    SDL_SetWindowBordered(s.window, SDL_TRUE);
  }
  s.own_fullscreen = on;
}

}  // namespace

bool screen_open(Screen& s, const Options& options, std::string& error, std::string& notice) {
  s.square_pixels = options.square_pixels;
  s.scanlines.on = options.scanlines;
  s.integer_scale = options.integer_scale;
  // The window's pixels go to the display without a graphics library's texture: a few small
  // rectangles a frame need no graphics hardware, and a graphics library drawing in software
  // would cost more than the whole game. On X11 they are shared with the server by our own
  // means (SDL's would wait for the server after each picture) or, where the server shares no
  // memory, by SDL's; elsewhere there is no such direct way, and SDL's texture it is.
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  int w = 0, h = 0;
  // Room for the window's frame: the default size leaves a tenth of the screen free.
  const int room_w = usable.w * 9 / 10, room_h = usable.h * 9 / 10;
  const int fitting = largest_scale(options.square_pixels, room_w, room_h);
  int scale = options.scale;
  if (scale > fitting && !options.fullscreen) {
    notice = "--scale " + std::to_string(scale) + " is too large for the screen (" + std::to_string(usable.w) + " x " +
             std::to_string(usable.h) + "); using " + std::to_string(fitting) + ", the largest that fits";
    scale = fitting;
  }
  window_size(scale, options.square_pixels, room_w, room_h, w, h);
  // Fullscreen comes once the window is there, when it is known who makes it so.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  s.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (s.window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  if (options.fullscreen && !window_manager_present(s.window)) set_own_fullscreen(s, true);
  else if (options.fullscreen) SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(s.window);
  const PictureShape shape = picture_shape(options.square_pixels);
  SDL_SetWindowMinimumSize(s.window, shape.width, shape.height);
  set_icon(s.window);
  s.shared = shared_pixels_open(s.window);
  if (window_pixels(s) == nullptr) {
    error = SDL_GetError();
    screen_close(s);
    return false;
  }
  screen_redraw(s);
  return true;
}

void screen_close(Screen& s) {
  shared_pixels_close(s.shared);
  s.shared = nullptr;
  if (s.window != nullptr) SDL_DestroyWindow(s.window);
  s.window = nullptr;
  s.surface = nullptr;
}

bool screen_update(Screen& s, const platform::Ega& ega) {
  if (s.window == nullptr) return false;
  RowChanges changes;
  shown_page_update(s.picture, ega, changes);
  for (size_t y = 0; y < changes.size(); ++y) changes[y] |= s.marked[y];
  s.marked.fill(0);
  if (fit_layout(s)) {
    screen_redraw(s);
    return true;
  }
  if (s.surface == nullptr) return false;
  s.dirty.clear();
  const bool locked = SDL_MUSTLOCK(s.surface) && SDL_LockSurface(s.surface) == 0;
  for (int band = 0; band < SCREEN_HEIGHT; band += BAND) {
    uint64_t mask = 0;
    for (int y = band; y < band + BAND; ++y) mask |= changes[static_cast<size_t>(y)];
    // Each run of changed byte columns (gaps of one byte joined) is one rectangle; a rectangle
    // straight below one of the same width grows it instead.
    for (int i = 0; i < ROW_BYTES;) {
      if ((mask >> i & 1) == 0) {
        ++i;
        continue;
      }
      int end = i + 1;
      while (end < ROW_BYTES && ((mask >> end & 1) != 0 || (mask >> (end + 1) & 1) != 0)) ++end;
      const SDL_Rect r = window_part(s, 8 * i, 8 * end, band, band + BAND);
      draw_changed_rows(s, changes, i, end, band, band + BAND);
      i = end;
      if (r.w == 0) continue;
      SDL_Rect* above = nullptr;
      for (SDL_Rect& d : s.dirty)
        if (d.x == r.x && d.w == r.w && d.y + d.h == r.y) above = &d;
      if (above != nullptr) above->h += r.h;
      else s.dirty.push_back(r);
    }
  }
  if (locked) SDL_UnlockSurface(s.surface);
  if (s.dirty.empty()) return false;
  send(s, s.dirty.data(), static_cast<int>(s.dirty.size()));
  return true;
}

void screen_redraw(Screen& s) {
  if (s.window == nullptr) return;
  wait_for_pixels(s);
  fit_layout(s);
  if (s.surface == nullptr) return;
  SDL_FillRect(s.surface, nullptr, SDL_MapRGB(s.surface->format, 0, 0, 0));
  const bool locked = SDL_MUSTLOCK(s.surface) && SDL_LockSurface(s.surface) == 0;
  draw_part(s, 0, SCREEN_WIDTH, 0, SCREEN_HEIGHT);
  if (locked) SDL_UnlockSurface(s.surface);
  const SDL_Rect all{0, 0, s.surface->w, s.surface->h};
  send(s, &all, 1);
}

void screen_toggle_fullscreen(Screen& s) {
  if (s.window == nullptr) return;
  if (s.own_fullscreen || !window_manager_present(s.window)) {
    set_own_fullscreen(s, !s.own_fullscreen);
  } else {
    SDL_SetWindowFullscreen(s.window, screen_fullscreen(s) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  screen_redraw(s);
}

void screen_set_paused(Screen& s, bool paused) {
  if (s.window != nullptr) SDL_SetWindowTitle(s.window, paused ? "VORMIX MAN (paused)" : WINDOW_TITLE);
}

void screen_set_scanlines(Screen& s, bool on) {
  s.scanlines.on = on;
  screen_redraw(s);
}

void screen_set_signs(Screen& s, const Signs& signs) {
  if (signs == s.signs) return;
  s.signs = signs;
  std::vector<uint32_t> before = std::move(s.sign_layer);
  draw_signs(signs, s.sign_layer);
  s.sign_rows.assign(SCREEN_HEIGHT, false);
  s.composed_row.resize(SCREEN_WIDTH);
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const uint32_t* row = s.sign_layer.data() + static_cast<ptrdiff_t>(y) * SCREEN_WIDTH;
    s.sign_rows[static_cast<size_t>(y)] = std::any_of(row, row + SCREEN_WIDTH, [](uint32_t v) { return v != 0; });
  }
  if (s.window == nullptr) return;
  if (fit_layout(s) || s.surface == nullptr || before.size() != s.sign_layer.size()) {
    screen_redraw(s);
    return;
  }
  // Only the rows whose signs changed (a replay's line changes every period).
  const auto row_changed = [&](int y) {
    const size_t at = static_cast<size_t>(y * SCREEN_WIDTH);
    return std::memcmp(&before[at], &s.sign_layer[at], SCREEN_WIDTH * sizeof(uint32_t)) != 0;
  };
  s.dirty.clear();
  const bool locked = SDL_MUSTLOCK(s.surface) && SDL_LockSurface(s.surface) == 0;
  for (int y = 0; y < SCREEN_HEIGHT;) {
    if (!row_changed(y)) {
      ++y;
      continue;
    }
    int end = y + 1;
    while (end < SCREEN_HEIGHT && row_changed(end)) ++end;
    const SDL_Rect r = draw_part(s, 0, SCREEN_WIDTH, y, end);
    if (r.w > 0) s.dirty.push_back(r);
    y = end;
  }
  if (locked) SDL_UnlockSurface(s.surface);
  if (!s.dirty.empty()) send(s, s.dirty.data(), static_cast<int>(s.dirty.size()));
}

void screen_mark(Screen& s, int x, int y, int w, int h) {
  const int x0 = std::max(x, 0), x1 = std::min(x + w, SCREEN_WIDTH);
  const int y0 = std::max(y, 0), y1 = std::min(y + h, SCREEN_HEIGHT);
  if (x1 <= x0 || y1 <= y0) return;
  const uint64_t columns = byte_columns(x0 / 8, (x1 + 7) / 8);
  for (int row = y0; row < y1; ++row) s.marked[static_cast<size_t>(row)] |= columns;
}

bool screen_fullscreen(const Screen& s) {
  return s.window != nullptr &&
         (s.own_fullscreen ||
          (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace vormix::frontend
