// The help the help key shows over the picture: the keys in force, from the bindings, so that a
// key the settings file rebinds shows as the one that acts.
#pragma once
#include <string>
#include <vector>

#include "sdl/key_bindings.h"

namespace vormix::frontend {

// Lines of at most HELP_WIDTH characters: a title, then "WHAT      KEYS" for each thing a key
// does; the replay viewer's keys only in a replay, practice's only in practice, where they act.
inline constexpr size_t HELP_WIDTH = 38;
std::vector<std::string> help_lines(const KeyBindings& keys, bool replay, bool practice);

}  // namespace vormix::frontend
