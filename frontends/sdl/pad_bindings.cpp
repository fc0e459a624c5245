/*
 * Turns the controller lines of the settings into a list of button and input pairs, looks buttons
 * up in it and prints it as text. The lines are taken in order and the defaults come last, because
 * they fill in only inputs without a line and buttons still free. In the resolved list a button
 * stands at most once, while an input may have several buttons or none.
 */
#include "sdl/pad_bindings.h"

#include <algorithm>
#include <array>

namespace vormix::frontend {
namespace {

constexpr std::array<PadBinding, 6> DEFAULTS = {{
    {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyAction::up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyAction::down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyAction::left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyAction::right},
    {SDL_CONTROLLER_BUTTON_START, KeyAction::one},
    {SDL_CONTROLLER_BUTTON_BACK, KeyAction::quit},
}};

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Empty items are dropped: "a, ,b" gives two items, and blank text gives none.
std::vector<std::string> split_items(const std::string& text) {
  std::vector<std::string> items;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    const std::string item = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

bool bound(const PadBindings& b, SDL_GameControllerButton button) {
  return std::any_of(b.bindings.begin(), b.bindings.end(), [&](const PadBinding& p) { return p.button == button; });
}

}  // namespace

PadBindings default_pad_bindings() { return {{DEFAULTS.begin(), DEFAULTS.end()}}; }

PadBindings resolve_pad_bindings(const Options& options, std::vector<std::string>& problems) {
  PadBindings out;
  std::vector<KeyAction> from_file;
  for (const KeySetting& s : options.pad_settings) {
    const std::string where = options.settings_path + ":" + std::to_string(s.line) + ": ";
    const auto action = action_named(s.action);
    if (!action) {
      problems.push_back(where + "no input \"" + s.action + "\" to bind in [pad]; ignored");
      continue;
    }
    // Said again further down: that line counts.
    std::erase_if(out.bindings, [&](const PadBinding& b) { return b.action == *action; });
    // Noted before the buttons are read, so an input whose line is empty or names no usable button
    // stays unbound instead of getting its default back.
    if (std::find(from_file.begin(), from_file.end(), *action) == from_file.end()) from_file.push_back(*action);
    for (const std::string& item : split_items(s.keys)) {
      const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(item.c_str());
      if (button == SDL_CONTROLLER_BUTTON_INVALID) {
        problems.push_back(where + s.action + ": \"" + item +
                           "\" names no controller button (a, b, x, y, back, guide, start, leftstick, rightstick, "
                           "leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright); that binding is ignored");
        continue;
      }
      // The first input to claim a button keeps it. A button repeated within one line ("a, a") is
      // reported here too, as the first one is already in the list.
      if (const auto other = pad_action(out, button)) {
        problems.push_back(where + s.action + ": " + SDL_GameControllerGetStringForButton(button) + " is bound to " +
                           action_name(*other) + " already; that binding is ignored");
        continue;
      }
      out.bindings.push_back({button, *action});
    }
  }
  // The defaults of the inputs the file leaves alone, but for buttons it took for others.
  for (const PadBinding& d : DEFAULTS)
    if (std::find(from_file.begin(), from_file.end(), d.action) == from_file.end() && !bound(out, d.button))
      out.bindings.push_back(d);
  return out;
}

std::string pad_bindings_text(const PadBindings& bindings) {
  std::string t = "[pad]\n";
  // Walks the inputs by number, so KeyAction's values must run from 0 to LAST_KEY_ACTION without
  // gaps. An input with no button still gets a line, "name =", which keeps it apart from one left
  // to its defaults.
  for (int n = 0; n <= static_cast<int>(LAST_KEY_ACTION); ++n) {
    const auto a = static_cast<KeyAction>(n);
    std::string buttons;
    for (const PadBinding& b : bindings.bindings)
      if (b.action == a) buttons += (buttons.empty() ? "" : ", ") + std::string(SDL_GameControllerGetStringForButton(b.button));
    t += std::string(action_name(a)) + (buttons.empty() ? " =" : " = " + buttons) + "\n";
  }
  return t;
}

// The first match wins; a button bound to nothing gives nullopt, which resolve_pad_bindings takes
// as free.
std::optional<KeyAction> pad_action(const PadBindings& bindings, SDL_GameControllerButton button) {
  for (const PadBinding& b : bindings.bindings)
    if (b.button == button) return b.action;
  return std::nullopt;
}

}  // namespace vormix::frontend
