/*
 * Checks how the text of key settings becomes a table from key chords to inputs, and how that
 * table reads back as text. Most tests pass settings through `bindings_from`, then ask
 * `bound_action` which input a synthetic SDL key reaches, while `scan_for` carries on to the scan
 * code the game would receive. The chord tests take the parser by itself: `parse_chord` reads
 * loosely, `chord_name` writes one fixed spelling, and `nearest_key_name` offers a replacement for
 * a miss. Problems come back as text lines in the order of the settings, so exact wording and
 * order are both part of what is checked.
 */
#include "sdl/key_bindings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sdl/key_map.h"
#include "sdl/key_names.h"
#include "sdl/keysym_support.h"

namespace vormix::frontend {
namespace {

// Each setting holds an input name, its comma-separated keys and a line number. The number and the
// path set here return at the front of a problem, so `{"up", "I, Nokey", 3}` is reported under
// `vormix.conf:3: up:`.
KeyBindings bindings_from(const std::vector<KeySetting>& file, std::vector<std::string>& problems) {
  Options o;
  o.settings_path = "vormix.conf";
  o.key_settings = file;
  return resolve_key_bindings(o, problems);
}

// What the game gets for a key press, as the window hands it on: a bound game input's own PC
// key, an unbound key as itself; -1 for a host command or nothing.
int scan_for(const KeyBindings& b, const SDL_Keysym& k) {
  // The binding is asked first and its answer is final, even when it gives no keystroke. A key
  // bound to a host command therefore never falls through to `pc_keystroke` and reaches the game
  // as well.
  if (const auto action = bound_action(b, k)) {
    const auto stroke = game_keystroke(*action);
    return stroke ? stroke->scan : -1;
  }
  const auto stroke = pc_keystroke(k);
  return stroke ? stroke->scan : -1;
}

TEST(KeyBindings, TheDefaultsAreTodaysKeys) {
  std::vector<std::string> problems;
  const KeyBindings b = bindings_from({}, problems);
  EXPECT_TRUE(problems.empty());
  struct Case {
    const char* name;
    SDL_Keysym key;
    std::optional<KeyAction> action;
  };
  // Scancode and keysym are given separately so that layouts can disagree with the US one. Letters
  // follow the keysym: the Q position typing a is left, and the A position typing q is quit. The
  // digit still works by position when it types &. Shift and Num Lock do not stop a plain binding,
  // but Ctrl does, so Ctrl+W gives no direction.
  const std::vector<Case> cases = {
      {"up", key(SDL_SCANCODE_UP, SDLK_UP), KeyAction::up},
      {"keypad 8", key(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), KeyAction::up},
      {"w", key(SDL_SCANCODE_W, SDLK_w), KeyAction::up},
      {"shift+a", key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), KeyAction::left},
      {"a where US has q", key(SDL_SCANCODE_Q, SDLK_a), KeyAction::left},
      {"ctrl+w is no direction", key(SDL_SCANCODE_W, SDLK_w, KMOD_LCTRL), std::nullopt},
      {"keypad 2", key(SDL_SCANCODE_KP_2, SDLK_KP_2), KeyAction::down},
      {"d", key(SDL_SCANCODE_D, SDLK_d), KeyAction::right},
      {"1", key(SDL_SCANCODE_1, SDLK_1), KeyAction::one},
      {"1 on a layout where it types &", key(SDL_SCANCODE_1, SDLK_AMPERSAND), KeyAction::one},
      {"q", key(SDL_SCANCODE_Q, SDLK_q), KeyAction::quit},
      {"q where US has a", key(SDL_SCANCODE_A, SDLK_q), KeyAction::quit},
      {"ctrl+c", key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), KeyAction::brk},
      {"ctrl+pause", key(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL), KeyAction::brk},
      {"c alone", key(SDL_SCANCODE_C, SDLK_c), std::nullopt},
      {"ctrl+v", key(SDL_SCANCODE_V, SDLK_v, KMOD_LCTRL), std::nullopt},
      {"pause", key(SDL_SCANCODE_PAUSE, SDLK_PAUSE), KeyAction::pause},
      {"f11", key(SDL_SCANCODE_F11, SDLK_F11), KeyAction::fullscreen},
      {"alt+enter", key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), KeyAction::fullscreen},
      {"alt+keypad enter", key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT), KeyAction::fullscreen},
      {"enter alone", key(SDL_SCANCODE_RETURN, SDLK_RETURN), std::nullopt},
      {"f12", key(SDL_SCANCODE_F12, SDLK_F12), KeyAction::screenshot},
      {"f8", key(SDL_SCANCODE_F8, SDLK_F8), KeyAction::mute},
      {"f9", key(SDL_SCANCODE_F9, SDLK_F9), KeyAction::volume_down},
      {"f10", key(SDL_SCANCODE_F10, SDLK_F10), KeyAction::volume_up},
      {"f1", key(SDL_SCANCODE_F1, SDLK_F1), KeyAction::help},
      {"f5", key(SDL_SCANCODE_F5, SDLK_F5), KeyAction::save_replay},
      {"comma", key(SDL_SCANCODE_COMMA, SDLK_COMMA), KeyAction::frame_back},
      {"period", key(SDL_SCANCODE_PERIOD, SDLK_PERIOD), KeyAction::frame_advance},
      {"page up", key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), KeyAction::seek_back},
      {"backspace", key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), KeyAction::rewind},
      {"f7 goes to the game", key(SDL_SCANCODE_F7, SDLK_F7), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bound_action(b, c.key), c.action) << c.name;
}

TEST(KeyBindings, ABoundKeyGivesTheGameThatInputsOwnPcKey) {
  std::vector<std::string> problems;
  const KeyBindings b = bindings_from({{"up", "I", 3}, {"quit", "Escape", 4}, {"one", "Keypad Enter", 5}}, problems);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(scan_for(b, key(SDL_SCANCODE_I, SDLK_i)), 0x48);
  const auto quit = game_keystroke(*bound_action(b, key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)));
  EXPECT_EQ(quit->scan, 0x10);
  EXPECT_EQ(quit->ch, 'q');
  const auto one = game_keystroke(*bound_action(b, key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)));
  // Only W shows that up's defaults are gone: it gives 0x11 through `pc_keystroke`, where the old
  // binding would give 0x48. The cursor key gives 0x48 by either route.
  EXPECT_EQ(one->ch, '1');
  // The keys up had by default are its no more: W is a letter again; the real cursor key stays
  // what it is on the PC.
  EXPECT_EQ(scan_for(b, key(SDL_SCANCODE_W, SDLK_w)), 0x11);
  EXPECT_EQ(scan_for(b, key(SDL_SCANCODE_UP, SDLK_UP)), 0x48);
  // Inputs the file leaves alone keep their defaults.
  EXPECT_EQ(scan_for(b, key(SDL_SCANCODE_A, SDLK_a)), 0x4B);
}

TEST(KeyBindings, ABadNameOrAKeyBoundTwiceIsOneLineAndThatBindingIsLeftOut) {
  std::vector<std::string> problems;
  const KeyBindings b = bindings_from({{"up", "I, Nokey", 3},
                                       {"down", "K, I", 4},
                                       {"sideways", "J", 5},
                                       {"pause", "P", 6},
                                       {"left", "F12", 7}},
                                      problems);
  // This must stop the test on a mismatch, because the next lines index the vector.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0],
            "vormix.conf:3: up: \"Nokey\" names no key; that binding is ignored (vormix --list-keys lists the names)");
  EXPECT_EQ(problems[1], "vormix.conf:4: down: I is bound to up already; that binding is ignored");
  EXPECT_EQ(problems[2], "vormix.conf:5: no input \"sideways\" to bind in [keys]; ignored");
  EXPECT_EQ(bound_action(b, key(SDL_SCANCODE_I, SDLK_i)), KeyAction::up);
  EXPECT_EQ(bound_action(b, key(SDL_SCANCODE_K, SDLK_k)), KeyAction::down);
  // A key the file binds is taken from the default that had it, without a word.
  EXPECT_EQ(bound_action(b, key(SDL_SCANCODE_F12, SDLK_F12)), KeyAction::left);
  EXPECT_EQ(first_key_name(b, KeyAction::pause), "P");
  EXPECT_EQ(first_key_name(b, KeyAction::screenshot), "");
}

// These spellings are already in the form `chord_name` writes, so a round trip must return them
// unchanged. Other letter case or outer spaces are accepted on reading but not kept.
TEST(KeyChord, NamesReadBackAsTheyAreWritten) {
  for (const char* name : {"Up", "Keypad 8", "W", "Ctrl+C", "Alt+Return", "Ctrl+Alt+Delete", "Shift+F9", "Comma",
                           "Keypad Enter", "1", "Escape"}) {
    const auto chord = parse_chord(name);
    ASSERT_TRUE(chord.has_value()) << name;
    EXPECT_EQ(chord_name(*chord), name);
  }
  EXPECT_EQ(chord_name(*parse_chord("ctrl+c")), "Ctrl+C");
  EXPECT_EQ(chord_name(*parse_chord("  keypad 8 ")), "Keypad 8");
  for (const char* bad : {"", "Ctrl+", "Nokey", "Keypad 99"}) EXPECT_FALSE(parse_chord(bad).has_value()) << bad;
  // Every default written out reads back the same.
  std::vector<std::string> problems;
  const KeyBindings b = bindings_from({}, problems);
  const std::string text = key_bindings_text(b);
  // The newline in each searched text pins the end of the key list: an extra key after W would
  // make the search fail.
  EXPECT_NE(text.find("up = Up, Keypad 8, W\n"), std::string::npos) << text;
  EXPECT_NE(text.find("fullscreen = F11, Alt+Return, Alt+Keypad Enter\n"), std::string::npos) << text;
  EXPECT_NE(text.find("volume_up = F10\n"), std::string::npos) << text;
}

// The names players write, in any letter case and spacing, are the keys SDL names otherwise.
TEST(KeyChord, CommonNamesAndSpellingsAreTheirKeys) {
  // Left is what a player may write, right is the one spelling `chord_name` gives back.
  // Alternative names also work after a modifier, as in Ctrl+Break, and a modifier such as Left
  // Ctrl can itself be the key.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Enter", "Return"},          {"Esc", "Escape"},          {"Del", "Delete"},
      {"ins", "Insert"},            {"PgUp", "PageUp"},         {"pgdn", "PageDown"},
      {"Page Up", "PageUp"},        {"page_down", "PageDown"},  {"Print", "PrintScreen"},
      {"PrtSc", "PrintScreen"},     {"Space", "Space"},         {"spacebar", "Space"},
      {"Bksp", "Backspace"},        {"Caps Lock", "CapsLock"},  {"Num Lock", "Numlock"},
      {"Scroll Lock", "ScrollLock"}, {"Numpad 8", "Keypad 8"},  {"KP8", "Keypad 8"},
      {"num 2", "Keypad 2"},        {"kp enter", "Keypad Enter"}, {"keypad8", "Keypad 8"},
      {"Ctrl+Break", "Ctrl+Pause"}, {"alt+enter", "Alt+Return"}, {"Shift+Esc", "Shift+Escape"},
      {"Minus", "-"},               {"Win", "Left GUI"},        {"left ctrl", "Left Ctrl"},
      {"&", "&"},                   {"Shift+!", "Shift+!"},     {"Keypad +", "Keypad +"},
  };
  for (const auto& [written, name] : cases) {
    const auto chord = parse_chord(written);
    ASSERT_TRUE(chord.has_value()) << written;
    EXPECT_EQ(chord_name(*chord), name) << written;
  }
}

// The suggestion keeps the modifiers as typed, so `alt+Dlete` gives `alt+Delete` with its small a.
// It may also be an alternative name: `Ctrl+Pgup2` gives `Ctrl+PgUp`, not PageUp.
TEST(KeyChord, AMissSuggestsTheNearestNameWithItsModifiers) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Escpe", "Escape"}, {"Ctrl+Pgup2", "Ctrl+PgUp"}, {"Retrun", "Return"}, {"Keypad 88", "Keypad 8"},
      {"alt+Dlete", "alt+Delete"}, {"F13x", "F13"}, {"Nokey", ""}, {"Xyzzy", ""}, {"", ""},
  };
  for (const auto& [written, nearest] : cases) EXPECT_EQ(nearest_key_name(written), nearest) << written;
  std::vector<std::string> problems;
  bindings_from({{"quit", "Escpe", 2}}, problems);
  ASSERT_EQ(problems.size(), 1u);
  // The "did you mean" part appears only when a near name exists; the message for Nokey in the
  // earlier test goes without it.
  EXPECT_EQ(problems[0], "vormix.conf:2: quit: \"Escpe\" names no key (did you mean \"Escape\"?); that binding is "
                         "ignored (vormix --list-keys lists the names)");
}

// Every name --list-keys lists reads as a key, and its lines fit 80 columns.
TEST(KeyChord, TheListedNamesAreKeysAndFitTheTerminal) {
  const std::string text = key_names_text();
  const size_t others = text.find("\n\nOther names for them:\n");
  // The position bounds the loop below, so without the heading the loop would run on past the main
  // list.
  ASSERT_NE(others, std::string::npos) << text;
  size_t names = 0;
  // Starts just after the first heading, whose last three characters are the searched ones. The
  // final list line ends at `others` itself, which puts `at` one past it and ends the loop.
  for (size_t at = text.find("):\n") + 3; at < others;) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Items are separated by ", "; the comma key is listed as Comma.
    for (size_t from = 0; from < line.size();) {
      size_t comma = line.find(", ", from);
      // The last item has no ", " after it: it ends before a trailing comma if the list continues
      // on the next line, otherwise at the line's end. For "  A, B," the first cut is at 3 and
      // gives A, then the search from 5 finds nothing, the cut is at 6 and gives B.
      if (comma == std::string::npos) comma = line.back() == ',' ? line.size() - 1 : line.size();
      std::string item = line.substr(from, comma - from);
      from = comma + 2;
      item.erase(0, item.find_first_not_of(' '));
      if (item.empty()) continue;
      EXPECT_TRUE(parse_chord(item).has_value()) << item;
      ++names;
    }
  }
  // Guards against an empty pass: had the splitting found hardly any items, the checks inside the
  // loop would have proved nothing.
  EXPECT_GT(names, 100u);
  for (const char* name : {"Keypad 8", "PageUp", "F12", "Comma", "Left Ctrl", "A", "0"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  // The width check covers the whole text, headings and other names included, not just the part
  // split above.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace vormix::frontend
