#include "sdl/screen.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "sdl/hero_icon.h"
#include "sdl/picture_layout.h"

namespace vormix::frontend {
namespace {

using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;
constexpr size_t PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

void set_icon(SDL_Window* window) {
  std::vector<uint32_t> argb = hero_icon_argb(ICON_SCALE_WINDOW);
  const int side = ICON_SIZE * ICON_SCALE_WINDOW;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), side, side, 32, side * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace

bool screen_open(Screen& s, const Options& options, std::string& error) {
  s.square_pixels = options.square_pixels;
  s.integer_scale = options.integer_scale;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  int w = 0, h = 0;
  // Room for the window's frame: the default size leaves a tenth of the screen free.
  window_size(options.scale, options.square_pixels, usable.w * 9 / 10, usable.h * 9 / 10, w, h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  s.window = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (s.window == nullptr) {
    error = SDL_GetError();
    return false;
  }
  const PictureShape shape = picture_shape(options.square_pixels);
  SDL_SetWindowMinimumSize(s.window, shape.width, shape.height);
  set_icon(s.window);
  s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (s.renderer == nullptr) {
    error = SDL_GetError();
    screen_close(s);
    return false;
  }
  s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                SCREEN_HEIGHT);
  if (s.texture == nullptr) {
    error = SDL_GetError();
    screen_close(s);
    return false;
  }
  s.shown.assign(PIXELS, 0);
  s.scratch.assign(PIXELS, 0);
  screen_redraw(s);
  return true;
}

void screen_close(Screen& s) {
  if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
  if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
  if (s.window != nullptr) SDL_DestroyWindow(s.window);
  s.texture = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
}

bool screen_update(Screen& s, const platform::Ega& ega) {
  if (s.renderer == nullptr) return false;
  platform::ega_render_xrgb(ega, s.scratch.data());
  if (s.presents > 0 && std::equal(s.scratch.begin(), s.scratch.end(), s.shown.begin())) return false;
  s.shown.swap(s.scratch);
  SDL_UpdateTexture(s.texture, nullptr, s.shown.data(), SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t)));
  screen_redraw(s);
  return true;
}

void screen_redraw(Screen& s) {
  if (s.renderer == nullptr) return;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(s.renderer, &out_w, &out_h);
  const Rect r = picture_rect(out_w, out_h, s.square_pixels, s.integer_scale);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, &dst);
  SDL_RenderPresent(s.renderer);
  ++s.presents;
}

void screen_toggle_fullscreen(Screen& s) {
  if (s.window == nullptr) return;
  const bool full = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(s.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  screen_redraw(s);
}

void screen_set_paused(Screen& s, bool paused) {
  if (s.window != nullptr) SDL_SetWindowTitle(s.window, paused ? "VORMIX MAN (paused)" : WINDOW_TITLE);
}

}  // namespace vormix::frontend
