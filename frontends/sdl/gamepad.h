// A game controller as the PC's joystick and keys: the left stick of one there at start-up feeds
// the game port's counts; one connected later steers with its stick as the cursor keys do (the
// game saw no joystick at its start). Its buttons give the inputs of the [pad] bindings.
#pragma once
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <optional>

#include "sdl/pad_bindings.h"

namespace vormix::frontend {

// Counts of a stick at rest and at full tilt either way: well below the start-up test's 1000,
// and five dead zones (50 counts) from the centre to each edge.
inline constexpr uint16_t STICK_CENTRE = 300;
inline constexpr int STICK_TRAVEL = 250;

// An SDL axis position (-32768..32767) as a game-port count.
uint16_t stick_count(int16_t axis);

struct Gamepad {
  SDL_GameController* controller = nullptr;
  bool stick_wired = false;  // a controller was there at start-up: the game port has a stick
  uint16_t x = STICK_CENTRE, y = STICK_CENTRE;  // the counts the stick shows now
  PadBindings buttons = default_pad_bindings();
  std::optional<KeyAction> stick_heading;  // not wired: the cursor key the stick points as, if any
};

// Opens the first controller there is; the game port then starts with the stick at rest.
void gamepad_open(Gamepad& g);
void gamepad_close(Gamepad& g);
// A controller event: the input a button gives, or the direction a stick not wired to the game
// port turns to, if any; the stick's counts are updated in place.
std::optional<KeyAction> gamepad_event(Gamepad& g, const SDL_Event& e);

}  // namespace vormix::frontend
