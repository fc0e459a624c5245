/*
 * Builds the text of the help screen from tables that pair a label with the actions it covers.
 * help_lines walks the tables, line pads each label to a fixed column, and keys_of looks up the
 * keys of the row's actions in the bindings, so the names shown follow whatever is bound.
 */
#include "sdl/help_lines.h"

#include <cctype>

namespace vormix::frontend {
namespace {

struct HelpItem {
  const char* what;
  std::vector<KeyAction> actions;  // one: all its keys; several: the first key of each
};

const std::vector<HelpItem>& items() {
  using A = KeyAction;
  static const std::vector<HelpItem> list = {
      {"STEER", {A::up, A::down, A::left, A::right}},
      {"1 OR 2 PLAYERS", {A::one, A::two}},
      {"END THE GAME", {A::quit}},
      {"END THE RUN", {A::brk}},
      {"PAUSE", {A::pause}},
      {"FULLSCREEN", {A::fullscreen}},
      {"SCREENSHOT", {A::screenshot}},
      {"SOUND OFF/ON", {A::mute}},
      {"VOLUME - +", {A::volume_down, A::volume_up}},
      {"THIS HELP", {A::help}},
      {"INPUT DISPLAY", {A::input_display}},
      {"SCANLINES", {A::picture}},
      {"SPEAKER SOUND", {A::sound}},
      {"SAVE REPLAY", {A::save_replay}},
  };
  return list;
}

const std::vector<HelpItem>& replay_items() {
  using A = KeyAction;
  static const std::vector<HelpItem> list = {
      {"TAKE OVER", {A::take_over}},     {"SPEED - +", {A::slower, A::faster}},
      {"FRAME - +", {A::frame_back, A::frame_advance}}, {"SEEK - +", {A::seek_back, A::seek_forward}},
      {"MARK - +", {A::previous_mark, A::next_mark}},   {"SEEK BAR", {A::seek_bar}},
  };
  return list;
}

const std::vector<HelpItem>& practice_items() {
  using A = KeyAction;
  static const std::vector<HelpItem> list = {
      {"SPEED - +", {A::slower, A::faster}}, {"NEXT FRAME", {A::frame_advance}}, {"REWIND (HOLD)", {A::rewind}}};
  return list;
}

// One more than the longest label, "1 OR 2 PLAYERS" with 14 characters, so a space parts label and
// keys; line would cut a longer label. This leaves 38 - 15 = 23 characters for the keys.
constexpr size_t WHAT_WIDTH = 15;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The keys, as many whole names as fit beside the name of what they do.
std::string keys_of(const KeyBindings& keys, const HelpItem& item) {
  std::vector<std::string> names;
  if (item.actions.size() == 1) {
    for (const KeyBinding& b : keys.bindings)
      if (b.action == item.actions.front()) names.push_back(chord_name(b.chord));
  } else {
    for (const KeyAction a : item.actions) {
      const std::string name = first_key_name(keys, a);
      // The dash holds the place of an input with no key, so the names keep the order the label
      // gives, as in "SPEED - +".
      names.push_back(name.empty() ? "-" : name);
    }
  }
  const char* between = item.actions.size() == 1 ? ", " : " ";
  std::string out;
  for (const std::string& name : names) {
    const std::string longer = out.empty() ? name : out + between + name;
    // The first name is kept whatever its length, and line cuts the result to the width. With the
    // default keys END THE RUN shows "Ctrl+C, Ctrl+Pause" (18 characters); ", Ctrl+Cancel" would
    // make it 31, so the third name is left out.
    if (longer.size() > HELP_WIDTH - WHAT_WIDTH && !out.empty()) break;
    out = longer;
  }
  return out.empty() ? "NO KEY" : upper(out);
}

std::string line(const KeyBindings& keys, const HelpItem& item) {
  std::string what = item.what;
  what.resize(WHAT_WIDTH, ' ');
  return (what + keys_of(keys, item)).substr(0, HELP_WIDTH);
}

}  // namespace

std::vector<std::string> help_lines(const KeyBindings& keys, bool replay, bool practice) {
  std::vector<std::string> lines = {"KEYS (ANY KEY CLOSES THIS)"};
  for (const HelpItem& item : items()) lines.push_back(line(keys, item));
  // A replay goes before practice when both flags are set. The empty vector makes the whole
  // expression a temporary copy, which the loop keeps alive until it ends.
  for (const HelpItem& item : replay ? replay_items() : practice ? practice_items() : std::vector<HelpItem>{})
    lines.push_back(line(keys, item));
  return lines;
}

}  // namespace vormix::frontend
