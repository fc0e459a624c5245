// An SDL key as the window's key handling receives it, for the key tests.
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <cstdint>

namespace vormix::frontend {

inline SDL_Keysym key(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_Keysym k{};
  k.scancode = sc;
  k.sym = sym;
  k.mod = mod;
  return k;
}

}  // namespace vormix::frontend
