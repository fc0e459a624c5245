// A game controller as the PC's joystick and keys: the left stick feeds the game port's counts,
// the d-pad gives the cursor keys, Start "1" and Back "q".
#pragma once
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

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
  uint16_t x = 0, y = 0;     // the counts the stick shows now
};

// Opens the first controller there is; the game port then starts with the stick at rest.
void gamepad_open(Gamepad& g);
void gamepad_close(Gamepad& g);
// A controller event: the key a button sends, if any; the stick's counts are updated in place.
std::optional<platform::KeyStroke> gamepad_event(Gamepad& g, const SDL_Event& e);

}  // namespace vormix::frontend
