// Scripted key presses: "RETRACE:KEY,RETRACE:KEY,...".
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace vormix::frontend {

struct ScriptedKey {
  uint64_t retrace;
  platform::KeyStroke key;
};

// The keystroke a key name gives: up down left right, kp8 kp2 kp4 kp6, enter esc space backspace
// tab pgup pgdn home end ins del f1..f10, or one printable character with its scan code.
std::optional<platform::KeyStroke> key_by_name(std::string_view name);

// Parses a whole list; on failure `error` names the item that is wrong.
bool parse_key_script(std::string_view list, std::vector<ScriptedKey>& keys, std::string& error);

}  // namespace vormix::frontend
