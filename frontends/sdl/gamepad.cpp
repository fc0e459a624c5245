#include "sdl/gamepad.h"

#include <SDL2/SDL.h>

namespace vormix::frontend {
namespace {

using platform::KeyStroke;

void open_first(Gamepad& g) {
  for (int i = 0; i < SDL_NumJoysticks() && g.controller == nullptr; ++i)
    if (SDL_IsGameController(i)) g.controller = SDL_GameControllerOpen(i);
}

}  // namespace

uint16_t stick_count(int16_t axis) {
  const int a = axis < -32767 ? -32767 : axis;
  const int offset = (a * STICK_TRAVEL + (a < 0 ? -16383 : 16383)) / 32767;
  return static_cast<uint16_t>(STICK_CENTRE + offset);
}

void gamepad_open(Gamepad& g) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  open_first(g);
  g.stick_wired = g.controller != nullptr;
  g.x = g.y = STICK_CENTRE;
  if (g.controller != nullptr) {
    g.x = stick_count(SDL_GameControllerGetAxis(g.controller, SDL_CONTROLLER_AXIS_LEFTX));
    g.y = stick_count(SDL_GameControllerGetAxis(g.controller, SDL_CONTROLLER_AXIS_LEFTY));
  }
}

void gamepad_close(Gamepad& g) {
  if (g.controller != nullptr) SDL_GameControllerClose(g.controller);
  g.controller = nullptr;
}

std::optional<KeyStroke> gamepad_event(Gamepad& g, const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (g.controller == nullptr) open_first(g);
      return std::nullopt;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (g.controller != nullptr &&
          SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g.controller)) == e.cdevice.which) {
        gamepad_close(g);
        // An unplugged stick rests: the game keeps its centre and must not see it run away.
        g.x = g.y = STICK_CENTRE;
        open_first(g);
      }
      return std::nullopt;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) g.x = stick_count(e.caxis.value);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) g.y = stick_count(e.caxis.value);
      return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return KeyStroke{0x48, 0};
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KeyStroke{0x50, 0};
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return KeyStroke{0x4B, 0};
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return KeyStroke{0x4D, 0};
        case SDL_CONTROLLER_BUTTON_START: return KeyStroke{0x02, '1'};
        case SDL_CONTROLLER_BUTTON_BACK: return KeyStroke{0x10, 'q'};
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

}  // namespace vormix::frontend
