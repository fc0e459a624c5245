// Keys of the host keyboard as the PC's BIOS would store them: set 1 scan code and character.
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <optional>

#include "platform/keyboard.h"

namespace vormix::frontend {

// The keystroke a key press enters into the BIOS buffer, or none for a key that enters nothing
// by itself (Shift, Ctrl, Alt, the locks, keys the PC has not got). Letters follow the host's
// layout; digits and punctuation the US layout by position. Keys bound to an input or a host
// command (key_bindings.h) never come here.
std::optional<platform::KeyStroke> pc_keystroke(const SDL_Keysym& key);

}  // namespace vormix::frontend
