#include "sdl/gamepad.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace vormix::frontend {
namespace {

// Past half way to the edge, the stick points in a direction.
constexpr int HEADING_COUNTS = STICK_TRAVEL / 2;

std::optional<KeyAction> heading(const Gamepad& g) {
  const int dx = g.x - STICK_CENTRE, dy = g.y - STICK_CENTRE;
  if (std::abs(dx) <= HEADING_COUNTS && std::abs(dy) <= HEADING_COUNTS) return std::nullopt;
  if (std::abs(dx) >= std::abs(dy)) return dx < 0 ? KeyAction::left : KeyAction::right;
  return dy < 0 ? KeyAction::up : KeyAction::down;
}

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

std::optional<KeyAction> gamepad_event(Gamepad& g, const SDL_Event& e) {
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
    case SDL_CONTROLLERAXISMOTION: {
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) g.x = stick_count(e.caxis.value);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) g.y = stick_count(e.caxis.value);
      if (g.stick_wired) return std::nullopt;
      // A press of the cursor key each time the stick turns to a new direction, as a player
      // would press them.
      const auto now = heading(g);
      if (now == g.stick_heading) return std::nullopt;
      g.stick_heading = now;
      return now;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      return pad_action(g.buttons, static_cast<SDL_GameControllerButton>(e.cbutton.button));
    default: return std::nullopt;
  }
}

}  // namespace vormix::frontend
