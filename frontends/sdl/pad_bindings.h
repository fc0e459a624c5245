// Which game controller buttons give the game's inputs and the host's commands: the settings
// file's [pad] section over the defaults (d-pad: the directions, Start: "1", Back: "q"), by
// SDL's button names ("a", "start", "dpup", "leftshoulder" ...).
#pragma once
#include <SDL2/SDL_gamecontroller.h>

#include <optional>
#include <string>
#include <vector>

#include "common/options.h"
#include "sdl/key_bindings.h"

namespace vormix::frontend {

struct PadBinding {
  SDL_GameControllerButton button;
  KeyAction action;
};

struct PadBindings {
  std::vector<PadBinding> bindings;
};

PadBindings default_pad_bindings();
// The bindings in force: each input named in `options.pad_settings` takes the buttons given
// there instead of its defaults; a button name that names none, a button bound twice and an
// unknown input each add one message (file, line, button) to `problems`.
PadBindings resolve_pad_bindings(const Options& options, std::vector<std::string>& problems);
// The [pad] section of the settings file for these bindings.
std::string pad_bindings_text(const PadBindings& bindings);
// The input a button is bound to.
std::optional<KeyAction> pad_action(const PadBindings& bindings, SDL_GameControllerButton button);

}  // namespace vormix::frontend
