// The names of keys in the settings file: SDL's key names, in any letter case and with or
// without spaces ("Page Up", "pageup", "PageUp"), and the names players write for them ("Enter",
// "Esc", "Del", "PgUp", "Print", "Numpad 8" ...).
#pragma once
#include <string>

namespace vormix::frontend {

// SDL's name of the key `name` names ("Return" for "enter"), or "" when it names none.
std::string sdl_key_name(const std::string& name);

// The known name nearest to `name` (which may carry Ctrl+, Alt+ and Shift+), with those
// modifiers, or "" when none is near enough to be what was meant.
std::string nearest_key_name(const std::string& name);

// The key names, and the other names they are known by, as --list-keys prints them: lines of at
// most 80 columns.
std::string key_names_text();

}  // namespace vormix::frontend
