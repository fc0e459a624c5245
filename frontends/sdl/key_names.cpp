/*
 * Finds SDL's name for a key name as a player typed it, suggests one for a misspelling, and prints
 * the list of names. sdl_key_name asks SDL first, then compares folded spellings and aliases, then
 * tries the keypad prefixes; an empty result means no match. nearest_key_name is a separate path
 * that only suggests and binds nothing. exact and distance compare letter by letter, so their
 * callers fold the name first.
 */
#include "sdl/key_names.h"

#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace vormix::frontend {
namespace {

struct Alias {
  const char* name;  // as players write it
  const char* sdl;   // SDL's name
};

// The size must equal the number of rows: with a row too few the last name would be null, which
// folded cannot read.
constexpr std::array<Alias, 26> ALIASES = {{
    {"Enter", "Return"},         {"Esc", "Escape"},           {"Del", "Delete"},
    {"Ins", "Insert"},           {"PgUp", "PageUp"},          {"PgDn", "PageDown"},
    {"PgDown", "PageDown"},      {"Print", "PrintScreen"},    {"PrtSc", "PrintScreen"},
    {"PrtScn", "PrintScreen"},   {"Break", "Pause"},          {"Bksp", "Backspace"},
    {"Back", "Backspace"},       {"Spacebar", "Space"},       {"Caps", "CapsLock"},
    {"Scroll", "ScrollLock"},    {"Win", "Left GUI"},
    {"Windows", "Left GUI"},     {"Super", "Left GUI"},       {"Apps", "Application"},
    {"Minus", "-"},              {"Equals", "="},             {"Slash", "/"},
    {"Period", "."},             {"Semicolon", ";"},          {"Backslash", "\\"},
}};

// Other spellings of the keypad's keys: "Numpad 8", "KP8", "Num 8".
constexpr std::array<std::string_view, 3> KEYPAD_PREFIXES = {"numpad", "kp", "num"};

// The PC keyboard's keys, by their place: what --list-keys lists and suggestions come from.
bool listed(int scancode) {
  // Limits only the printed list and the suggestions. exact searches the names of all scancodes,
  // so a key left out here can still be bound.
  return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_VOLUMEDOWN) || scancode == SDL_SCANCODE_SYSREQ ||
         scancode == SDL_SCANCODE_CANCEL || (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI);
}

// Letter case, spaces and underscores do not matter.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name)
    if (c != ' ' && c != '_') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return out;
}

std::vector<std::string> sdl_names() {
  std::vector<std::string> names;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
    if (name[0] != '\0' && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  }
  return names;
}

// `wanted` must be folded already. The answer comes back in SDL's own spelling: "page_up" arrives
// as "pageup" and returns "PageUp". SDL's names go before the aliases, and their list is built
// once, at the first call.
std::string exact(const std::string& wanted) {
  static const std::vector<std::string> names = sdl_names();
  for (const std::string& n : names)
    if (folded(n) == wanted) return n;
  for (const Alias& a : ALIASES)
    if (folded(a.name) == wanted) return a.sdl;
  return "";
}

// The fewest letters to insert, delete or replace to turn one name into the other. One row of the
// usual table is enough: when step i begins, row[j] is the distance from the first i - 1 letters
// of `a` to the first j of `b`.
size_t distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The next column needs this value as its diagonal, so it is saved before row[j] is
      // overwritten.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "Ctrl+", "Alt+" and "Shift+" in front, in any letter case.
size_t modifiers_length(const std::string& name) {
  // Counts characters as typed, so that the caller can cut the name there. Something has to follow
  // a modifier: for "Ctrl+" alone the result is 0.
  size_t at = 0;
  for (bool more = true; more;) {
    more = false;
    for (std::string_view m : {"ctrl+", "alt+", "shift+"})
      if (name.size() > at + m.size() && folded(name.substr(at, m.size())) == folded(m)) {
        at += m.size();
        more = true;
      }
  }
  return at;
}

}  // namespace

std::string sdl_key_name(const std::string& name) {
  // SDL's own names as they are, also those of keys no US keyboard has ("&", "!").
  if (!name.empty() && SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN) return name;
  const std::string wanted = folded(name);
  if (wanted.empty()) return "";
  if (std::string n = exact(wanted); !n.empty()) return n;
  // "Num 8" folds to "num8" and is looked up as "keypad8", which finds "Keypad 8". "Num Lock" does
  // not come this far, as exact knows it already.
  for (std::string_view prefix : KEYPAD_PREFIXES)
    if (wanted.size() > prefix.size() && wanted.starts_with(prefix))
      if (std::string n = exact("keypad" + wanted.substr(prefix.size())); !n.empty()) return n;
  return "";
}

std::string nearest_key_name(const std::string& name) {
  // The modifiers are set aside for the search and put back as typed, so "Ctrl+Retrun" gives
  // "Ctrl+Return".
  const size_t mods = modifiers_length(name);
  const std::string wanted = folded(name.substr(mods));
  if (wanted.empty()) return "";
  std::vector<std::string> candidates;
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    if (const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(s)); listed(s) && n[0] != '\0')
      candidates.emplace_back(n);
  for (const Alias& a : ALIASES) candidates.emplace_back(a.name);
  std::string best;
  // Larger than any real distance, so the first candidate is taken. After that only a smaller
  // distance replaces it, and a tie stays with the earlier one.
  size_t best_distance = std::string::npos;
  for (const std::string& c : candidates)
    if (const size_t d = distance(wanted, folded(c)); d < best_distance) best = c, best_distance = d;
  // Near enough: at most a third of the letters wrong (one in a short name).
  if (best_distance > std::max<size_t>(1, wanted.size() / 3)) return "";
  // "retrun" has 6 letters, so 2 changes are let through, which is what its two swapped letters
  // cost against "return". A name of 3 letters may have 1.
  return name.substr(0, mods) + best;
}

std::string key_names_text() {
  std::string text = "Keys, as the settings file names them (letter case and spaces do not matter;\n"
                     "each may have Ctrl+, Alt+ or Shift+ in front; the comma key is Comma):\n";
  std::string line;
  const auto flush = [&](const char* end) {
    text += "  " + line + end;
    line.clear();
  };
  const auto add = [&](const std::string& item) {
    // The sum is the indent, the line so far, the ", " between, the item and the comma flush puts
    // at the end, so a line that takes another item stays within 80 columns.
    if (!line.empty() && 2 + line.size() + 2 + item.size() + 1 > 80) flush(",\n");
    line += (line.empty() ? "" : ", ") + item;
  };
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    if (const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(s));
        listed(s) && s != SDL_SCANCODE_COMMA && name[0] != '\0')
      add(name);
  // Kept out of the loop because SDL names this key ",", which in the settings file separates
  // keys.
  add("Comma");
  flush("\n\nOther names for them:\n");
  for (const Alias& a : ALIASES) add(std::string(a.name) + " (" + a.sdl + ")");
  add("Numpad N, KP N, Num N (Keypad N)");
  flush("\n");
  return text;
}

}  // namespace vormix::frontend
