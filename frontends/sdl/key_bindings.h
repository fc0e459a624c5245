// Which keys give the game's inputs and the host's commands: the settings file's [keys] section
// over today's defaults, by SDL key names ("Up", "Keypad 8", "W", "Ctrl+C", "Alt+Return").
// A key bound to a game input reaches the game as that input's own PC key; keys bound to
// nothing reach it as themselves (see key_map.h).
#pragma once
#include <SDL2/SDL_keyboard.h>

#include <optional>
#include <string>
#include <vector>

#include "common/options.h"
#include "platform/keyboard.h"

namespace vormix::frontend {

enum class KeyAction {
  up, down, left, right, one, two, quit, brk,  // the game's inputs
  pause, fullscreen, screenshot, mute, volume_down, volume_up,  // the host's
  help, input_display, picture, sound, save_replay,               // the host's, shown or kept
  // Replays and practice only; in any other run these keys reach the game as themselves.
  take_over, slower, faster, frame_back, frame_advance, seek_back, seek_forward, previous_mark, next_mark, rewind,
  seek_bar,
};
constexpr KeyAction LAST_KEY_ACTION = KeyAction::seek_bar;

// A key with the modifiers it needs. Letters are matched by what they type (the layout in use),
// other keys by their place (`scancode`), as the PC keys are.
struct KeyChord {
  SDL_Keycode key = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  bool ctrl = false, alt = false, shift = false;
};

struct KeyBinding {
  KeyChord chord;
  KeyAction action;
};

struct KeyBindings {
  std::vector<KeyBinding> bindings;
};

// The bindings in force: each input named in `options.key_settings` takes the keys given there
// instead of its defaults. A name that is no key, a key bound twice and an unknown input each
// add one message (file, line, key) to `problems`; that binding is left out.
KeyBindings resolve_key_bindings(const Options& options, std::vector<std::string>& problems);
// The [keys] section of the settings file for these bindings.
std::string key_bindings_text(const KeyBindings& bindings);

std::optional<KeyChord> parse_chord(const std::string& text);
std::string chord_name(const KeyChord& chord);

// The input a key press is bound to; the binding needing the most modifiers wins.
std::optional<KeyAction> bound_action(const KeyBindings& bindings, const SDL_Keysym& key);
// The first key bound to `action`, by name ("" when none).
std::string first_key_name(const KeyBindings& bindings, KeyAction action);

// An input's name in the settings file ("up", "volume_down"), and the input a name names.
const char* action_name(KeyAction action);
std::optional<KeyAction> action_named(const std::string& name);

// The PC keystroke of a game input (a direction, "1", "2", "q").
std::optional<platform::KeyStroke> game_keystroke(KeyAction action);

}  // namespace vormix::frontend
