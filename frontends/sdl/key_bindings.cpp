/*
 * Turns the settings file's key texts and the built-in defaults into one flat list of chord and
 * action pairs, and answers lookups from that list. resolve_key_bindings builds it with
 * split_items and parse_chord, and same_key keeps a chord from entering it twice. bound_action
 * then searches it for a key press, while chord_name turns chords back into text for the settings
 * file, the messages and the help. The ACTIONS table supplies names and defaults and is indexed by
 * the numeric value of KeyAction.
 */
#include "sdl/key_bindings.h"

#include <array>
#include <cctype>

#include <SDL2/SDL_stdinc.h>

#include "common/printable.h"
#include "sdl/key_names.h"

namespace vormix::frontend {
namespace {

struct ActionName {
  KeyAction action;
  const char* name;          // in the settings file
  const char* default_keys;  // today's keys
};

// The rows stand in the order of the KeyAction enum, because action_name and the messages below
// index the table by the action's value. A new action needs its row at the same position. Default
// keys go through the same parser as the file's, so they follow the same spelling rules.
constexpr std::array<ActionName, static_cast<size_t>(LAST_KEY_ACTION) + 1> ACTIONS = {{
    {KeyAction::up, "up", "Up, Keypad 8, W"},
    {KeyAction::down, "down", "Down, Keypad 2, S"},
    {KeyAction::left, "left", "Left, Keypad 4, A"},
    {KeyAction::right, "right", "Right, Keypad 6, D"},
    {KeyAction::one, "one", "1"},
    {KeyAction::two, "two", "2"},
    {KeyAction::quit, "quit", "Q"},
    {KeyAction::brk, "break", "Ctrl+C, Ctrl+Pause, Ctrl+Cancel"},
    {KeyAction::pause, "pause", "Pause"},
    {KeyAction::fullscreen, "fullscreen", "F11, Alt+Return, Alt+Keypad Enter"},
    {KeyAction::screenshot, "screenshot", "F12"},
    {KeyAction::mute, "mute", "F8"},
    {KeyAction::volume_down, "volume_down", "F9"},
    {KeyAction::volume_up, "volume_up", "F10"},
    {KeyAction::help, "help", "F1"},
    {KeyAction::input_display, "input_display", "F2"},
    {KeyAction::picture, "picture", "F3"},
    {KeyAction::sound, "sound", "F4"},
    {KeyAction::save_replay, "save_replay", "F5"},
    {KeyAction::take_over, "take_over", "F6"},
    {KeyAction::slower, "slower", "-"},
    {KeyAction::faster, "faster", "="},
    {KeyAction::frame_back, "frame_back", "Comma"},
    {KeyAction::frame_advance, "frame_advance", "."},
    {KeyAction::seek_back, "seek_back", "PageUp"},
    {KeyAction::seek_forward, "seek_forward", "PageDown"},
    {KeyAction::previous_mark, "previous_mark", "Home"},
    {KeyAction::next_mark, "next_mark", "End"},
    {KeyAction::rewind, "rewind", "Backspace"},
    {KeyAction::seek_bar, "seek_bar", "B"},
}};
// Catches a missing row, since the last element would then be zeroed. It looks at the last row
// only, so the order of the others has to be kept by hand.
static_assert(ACTIONS.back().action == LAST_KEY_ACTION, "every input has its name and keys");

bool is_letter(SDL_Keycode k) { return k >= SDLK_a && k <= SDLK_z; }

// Modifiers must agree exactly, so F1 and Shift+F1 can both be bound. A key with no known scancode
// has no place to compare, which leaves the keycode.
bool same_key(const KeyChord& a, const KeyChord& b) {
  if (a.ctrl != b.ctrl || a.alt != b.alt || a.shift != b.shift) return false;
  if (is_letter(a.key) || is_letter(b.key) || a.scancode == SDL_SCANCODE_UNKNOWN || b.scancode == SDL_SCANCODE_UNKNOWN)
    return a.key == b.key;
  return a.scancode == b.scancode;
}

bool takes(const KeyChord& c, const SDL_Keysym& key) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0, shift = (key.mod & KMOD_SHIFT) != 0;
  // Ctrl and Alt must match exactly, but an extra Shift is let through: a binding of Up acts on
  // Shift+Up and not on Ctrl+Up. Caps Lock and Num Lock play no part.
  if (c.ctrl != ctrl || c.alt != alt || (c.shift && !shift)) return false;
  if (is_letter(c.key) || c.scancode == SDL_SCANCODE_UNKNOWN) return key.sym == c.key;
  return key.scancode == c.scancode;
}

int modifiers(const KeyChord& c) { return int{c.ctrl} + int{c.alt} + int{c.shift}; }

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// `word` must be in lower case, as only the characters of `s` are lowered. Something has to follow
// the word: a bare "Ctrl+" is left whole for the key lookup.
bool starts_with_word(const std::string& s, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  if (s.size() <= n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
  return true;
}

// Empty items are dropped: "Up,, W," gives "Up" and "W", and an empty text gives nothing.
std::vector<std::string> split_items(const std::string& keys) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = keys.find(',', start);
    const std::string item = trim(keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

}  // namespace

std::optional<KeyChord> parse_chord(const std::string& text) {
  KeyChord c;
  std::string rest = trim(text);
  // Each pass strips one modifier, in any order, until the key's name is left: "Alt+Ctrl+C" ends
  // as "C" with both flags set.
  for (;;) {
    if (starts_with_word(rest, "ctrl+")) c.ctrl = true, rest = rest.substr(5);
    else if (starts_with_word(rest, "alt+")) c.alt = true, rest = rest.substr(4);
    else if (starts_with_word(rest, "shift+")) c.shift = true, rest = rest.substr(6);
    else break;
  }
  // The comma separates the keys of a binding: the comma key is written "Comma".
  if (SDL_strcasecmp(rest.c_str(), "comma") == 0) rest = ",";
  const std::string name = sdl_key_name(rest);
  if (name.empty()) return std::nullopt;
  c.key = SDL_GetKeyFromName(name.c_str());
  if (c.key == SDLK_UNKNOWN) return std::nullopt;
  // An unknown scancode is no failure here: same_key and takes then go by the keycode.
  c.scancode = SDL_GetScancodeFromName(name.c_str());
  return c;
}

std::string chord_name(const KeyChord& c) {
  std::string name;
  if (c.ctrl) name += "Ctrl+";
  if (c.alt) name += "Alt+";
  if (c.shift) name += "Shift+";
  // split_items would cut at a bare comma when the text is read again, so that key is written as a
  // word.
  return name + (c.key == SDLK_COMMA ? "Comma" : SDL_GetKeyName(c.key));
}

// Fills one list in two passes, the settings first and then the defaults of the inputs they do not
// name. A chord already in the list is refused, so the earlier entry wins. With "quit = W" in the
// file, W quits, Q is bound to nothing, and up keeps Up and Keypad 8.
KeyBindings resolve_key_bindings(const Options& options, std::vector<std::string>& problems) {
  KeyBindings out;
  const auto where = [&](const KeySetting& s) { return printable(options.settings_path) + ":" + std::to_string(s.line) + ": "; };
  // The file's bindings first, in its order: a key it binds is taken from the default that had it.
  std::array<bool, ACTIONS.size()> from_file{};
  for (const KeySetting& s : options.key_settings) {
    size_t n = 0;
    while (n < ACTIONS.size() && s.action != ACTIONS[n].name) ++n;
    if (n == ACTIONS.size()) {
      problems.push_back(where(s) + "no input \"" + printable(s.action) + "\" to bind in [keys]; ignored");
      continue;
    }
    if (from_file[n]) {  // said again further down: that line counts
      // Dropping the earlier line's keys before the new ones are checked lets the later line name
      // the same keys again. Messages the earlier line caused stay in `problems`.
      std::erase_if(out.bindings, [&](const KeyBinding& b) { return b.action == ACTIONS[n].action; });
    }
    // Set before the keys are read: a setting that is empty or holds only bad names leaves the
    // input without a key, and its defaults do not come back.
    from_file[n] = true;
    for (const std::string& item : split_items(s.keys)) {
      const auto chord = parse_chord(item);
      if (!chord) {
        const std::string nearest = nearest_key_name(item);
        problems.push_back(where(s) + printable(s.action) + ": \"" + printable(item) + "\" names no key" +
                           (nearest.empty() ? "" : " (did you mean \"" + nearest + "\"?)") +
                           "; that binding is ignored (vormix --list-keys lists the names)");
        continue;
      }
      // A key written twice in one setting is caught here too, and reported as bound to its own
      // input.
      bool taken = false;
      for (const KeyBinding& b : out.bindings)
        if (same_key(b.chord, *chord)) {
          problems.push_back(where(s) + printable(s.action) + ": " + chord_name(*chord) + " is bound to " +
                             ACTIONS[static_cast<size_t>(b.action)].name + " already; that binding is ignored");
          taken = true;
          break;
        }
      if (!taken) out.bindings.push_back({*chord, ACTIONS[n].action});
    }
  }
  for (size_t n = 0; n < ACTIONS.size(); ++n) {
    if (from_file[n]) continue;
    for (const std::string& item : split_items(ACTIONS[n].default_keys)) {
      const auto chord = parse_chord(item);
      // Starting from true when a default does not parse keeps `*chord` from being read below, as
      // the || stops first. A default that lost its key to the file is dropped without a message.
      bool taken = !chord;
      for (const KeyBinding& b : out.bindings) taken = taken || same_key(b.chord, *chord);
      if (!taken) out.bindings.push_back({*chord, ACTIONS[n].action});
    }
  }
  return out;
}

// Every input gets a line, in table order. One without keys gets an empty value, which
// resolve_key_bindings takes as bound to nothing.
std::string key_bindings_text(const KeyBindings& bindings) {
  std::string t = "[keys]\n";
  for (const ActionName& a : ACTIONS) {
    std::string keys;
    for (const KeyBinding& b : bindings.bindings)
      if (b.action == a.action) keys += (keys.empty() ? "" : ", ") + chord_name(b.chord);
    t += std::string(a.name) + " = " + keys + "\n";
  }
  return t;
}

// As takes fixes Ctrl and Alt, bindings that match one press can differ only in Shift. With F5 and
// Shift+F5 both bound, pressing Shift+F5 matches both, and the second wins by one modifier to
// none. A tie goes to the earlier entry.
std::optional<KeyAction> bound_action(const KeyBindings& bindings, const SDL_Keysym& key) {
  const KeyBinding* best = nullptr;
  for (const KeyBinding& b : bindings.bindings)
    if (takes(b.chord, key) && (best == nullptr || modifiers(b.chord) > modifiers(best->chord))) best = &b;
  if (best == nullptr) return std::nullopt;
  return best->action;
}

std::string first_key_name(const KeyBindings& bindings, KeyAction action) {
  for (const KeyBinding& b : bindings.bindings)
    if (b.action == action) return chord_name(b.chord);
  return "";
}

const char* action_name(KeyAction action) { return ACTIONS[static_cast<size_t>(action)].name; }

// The match is exact, letter case included, unlike that of key names.
std::optional<KeyAction> action_named(const std::string& name) {
  for (const ActionName& a : ACTIONS)
    if (name == a.name) return a.action;
  return std::nullopt;
}

// The character is fixed whatever modifiers are held: with Caps Lock on, a key bound to quit still
// enters 'q'. Directions carry character 0, so W bound to up enters the same as the cursor key.
// Host commands and `brk` give no keystroke.
std::optional<platform::KeyStroke> game_keystroke(KeyAction action) {
  switch (action) {
    case KeyAction::up: return platform::KeyStroke{0x48, 0};
    case KeyAction::down: return platform::KeyStroke{0x50, 0};
    case KeyAction::left: return platform::KeyStroke{0x4B, 0};
    case KeyAction::right: return platform::KeyStroke{0x4D, 0};
    case KeyAction::one: return platform::KeyStroke{0x02, '1'};
    case KeyAction::two: return platform::KeyStroke{0x03, '2'};
    case KeyAction::quit: return platform::KeyStroke{0x10, 'q'};
    default: return std::nullopt;
  }
}

}  // namespace vormix::frontend
