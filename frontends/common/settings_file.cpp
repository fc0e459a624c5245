/*
 * Reads an INI settings file into Options and prints Options back in the same form. text_lines
 * cuts the text, meaning_of classifies each line through SimpleIni, and parse_settings gathers the
 * results with their line numbers. load_settings then passes the settings in file order, by
 * section, to a Loader, or stores them as raw key and pad settings. The command line has to be in
 * Options before that, because given() decides which settings of the file are passed over.
 * Troubles become messages in a shared list; only an unusable file named with --config stops the
 * run.
 */
#include "common/settings_file.h"

// Debian's SimpleIni keeps its implementation behind SI_IMPLEMENTATION: this is the one file
// that has it. Only the narrow-character parser is used; Windows converts with its own calls.
#define SI_IMPLEMENTATION
#ifdef _WIN32
#define SI_CONVERT_WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#else
#define SI_NO_CONVERSION
#endif
#include <SimpleIni.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "common/os.h"
#include "common/printable.h"
#include "common/user_file.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

// What one line of the file is.
struct LineMeaning {
  // Blank lines and comments stay `nothing` and are dropped silently, while `bad` lines are
  // counted and reported. For a heading, `name` is the section; for a setting, it is the key.
  enum Kind { nothing, heading, setting, bad } kind = nothing;
  std::string name, value;
};

bool blank_or_comment(std::string_view line) {
  const size_t at = line.find_first_not_of(" \t\r\n");
  return at == std::string_view::npos || line[at] == ';' || line[at] == '#';
}

// A " ; comment" after a value is not part of it.
std::string without_comment(std::string value) {
  // The search starts at 1 because a comment's ';' needs a blank before it: "a;b" stays whole. In
  // "3 ; big" the ';' is at 2, the last non-blank before it at 0, and "3" is returned.
  for (size_t i = 1; i < value.size(); ++i)
    if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
      const size_t end = value.find_last_not_of(" \t", i - 1);
      return end == std::string::npos ? "" : value.substr(0, end + 1);
    }
  return value;
}

// Each line goes through the INI parser on its own, so that every setting knows its line and a
// line the parser skips is told apart from a comment.
LineMeaning meaning_of(CSimpleIniCaseA& ini, std::string_view line) {
  // The parser is reused for each line, so the line before must be cleared out; otherwise its
  // section and key would be found again below.
  ini.Reset();
  LineMeaning m;
  if (ini.LoadData(line.data(), line.size()) < 0) {
    m.kind = LineMeaning::bad;
    return m;
  }
  CSimpleIniCaseA::TNamesDepend sections;
  ini.GetAllSections(sections);
  // One line yields at most one section, so the first pass returns. A section without keys is a
  // heading. A key parsed alone has no section name here; parse_settings supplies the one in
  // force.
  for (const auto& section : sections) {
    CSimpleIniCaseA::TNamesDepend keys;
    ini.GetAllKeys(section.pItem, keys);
    if (keys.empty()) {
      m.kind = LineMeaning::heading;
      m.name = section.pItem;
      return m;
    }
    const char* value = ini.GetValue(section.pItem, keys.front().pItem);
    m.kind = LineMeaning::setting;
    m.name = keys.front().pItem;
    m.value = without_comment(value != nullptr ? value : "");
    return m;
  }
  // The parser found nothing: either there was nothing to find, or it skipped the line, as it does
  // with "volume 50", which has no '='.
  if (!blank_or_comment(line)) m.kind = LineMeaning::bad;
  return m;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The words count in any letter case. An empty result, distinct from false, lets the caller report
// the value and keep the old one.
std::optional<bool> parse_bool(const std::string& value) {
  const std::string v = lower(value);
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

// Digits only, so "-1" and "+5" are refused. The limit of four characters keeps n at 9999 or less,
// so the sum cannot overflow; it also refuses "00016". Both bounds are included.
std::optional<int> parse_int(const std::string& value, int low, int high) {
  if (value.empty() || value.size() > 4) return std::nullopt;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < low || n > high) return std::nullopt;
  return n;
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

// A leading "~/" is the home directory, as in a shell.
std::string expand_home(const std::string& path) {
  const char* home = std::getenv("HOME");
  // Only the '~' is cut off, so the slash stays: with HOME=/home/me, "~/dos" becomes
  // "/home/me/dos". A lone "~", or any path when HOME is unset or empty, comes back unchanged.
  if (path.rfind("~/", 0) == 0 && home != nullptr && *home != '\0') return home + path.substr(1);
  return path;
}

std::string at_line(const std::string& path, int line) { return printable(path) + ":" + std::to_string(line) + ": "; }

// Holds references only, so it must not outlive the file, options and list it was built with.
// Options already contains the value to fall back on, so a bad setting is reported with that value
// and changes nothing.
struct Loader {
  const SettingsFile& file;
  Options& options;
  std::vector<std::string>& problems;

  void bad(const SettingLine& s, const std::string& what, const std::string& used) {
    problems.push_back(at_line(file.path, s.line) + printable(s.key) + ": \"" + printable(s.value) + "\" is not " +
                       what + "; using " + printable(used));
  }
  // The command line is asked first, so a setting it overrides is not even checked, and a bad
  // value there gives no message.
  void flag(const SettingLine& s, const char* option, bool& target) {
    if (given(options, option)) return;
    if (const auto b = parse_bool(s.value)) target = *b;
    else bad(s, "true or false", yes_no(target));
  }
  void window(const SettingLine& s) {
    if (s.key == "scale") {
      if (given(options, "--scale")) return;
      if (const auto n = parse_int(s.value, 0, 16)) options.scale = *n;
      else bad(s, "a whole number from 0 (as large as fits) to 16", std::to_string(options.scale));
    } else if (s.key == "fullscreen") {
      flag(s, "--fullscreen", options.fullscreen);
    } else if (s.key == "integer_scale") {
      flag(s, "--integer-scale", options.integer_scale);
    } else if (s.key == "aspect") {
      if (given(options, "--aspect")) return;
      // Either word is accepted, and the second comparison turns it into the flag: "square" gives
      // true, "4:3" false. Unlike true and false, these words must match in letter case.
      if (s.value == "4:3" || s.value == "square") options.square_pixels = s.value == "square";
      else bad(s, "4:3 or square", options.square_pixels ? "square" : "4:3");
    } else if (s.key == "picture") {
      if (given(options, "--picture")) return;
      if (s.value == "sharp" || s.value == "scanlines") options.scanlines = s.value == "scanlines";
      else bad(s, "sharp or scanlines", options.scanlines ? "scanlines" : "sharp");
    } else if (s.key == "input_display") {
      flag(s, "--input-display", options.input_display);
    } else if (s.key == "volume") {
      if (given(options, "--volume")) return;
      if (const auto n = parse_int(s.value, 0, 100)) options.volume = *n;
      else bad(s, "a whole number from 0 to 100", std::to_string(options.volume));
    } else if (s.key == "mute") {
      flag(s, "--mute", options.mute);
    } else if (s.key == "sound") {
      if (given(options, "--sound")) return;
      if (s.value == "clean" || s.value == "speaker") options.speaker_sound = s.value == "speaker";
      else bad(s, "clean or speaker", options.speaker_sound ? "speaker" : "clean");
    } else if (s.key == "seek_bar") {
      if (s.value == "fade" || s.value == "always") options.seek_bar_stays = s.value == "always";
      else bad(s, "fade or always", options.seek_bar_stays ? "always" : "fade");
    } else if (s.key == "pause_on_focus_loss") {
      // The option's name is the negative, but the setting and the field are both positive, so the
      // value is stored without inversion: "false" here means no pause.
      flag(s, "--no-pause-on-focus-loss", options.pause_on_focus_loss);
    } else if (s.key == "run_ahead") {
      if (given(options, "--run-ahead")) return;
      if (const auto n = parse_int(s.value, 0, 2)) options.run_ahead = *n;
      else bad(s, "a whole number from 0 to 2", std::to_string(options.run_ahead));
    } else {
      unknown(s);
    }
  }
  void game(const SettingLine& s) {
    if (s.key != "dir") return unknown(s);
    // A replay brings its own directory; the command line's --dir wins.
    if (given(options, "--dir") || !options.play.empty() || s.value.empty()) return;
    // The expanded path is what gets checked and stored, while a message quotes the value as the
    // player wrote it. The error code keeps is_directory from throwing, so a path that cannot be
    // examined counts as no directory.
    const std::string dir = expand_home(s.value);
    std::error_code ec;
    if (fs::is_directory(host_path(dir), ec)) options.dir = dir;
    else bad(s, "a directory", "the user data directory");
  }
  void unknown(const SettingLine& s) {
    problems.push_back(at_line(file.path, s.line) + "no setting \"" + printable(s.key) + "\" in [" +
                       printable(s.section) + "]; ignored");
  }
};

}  // namespace

// The views point into `text`, which must outlive them. Joining each body and ending in turn gives
// back the exact text, which merged_window_settings relies on. A final line ending adds no empty
// line after it.
std::vector<TextLine> text_lines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({text.substr(start), {}});
      break;
    }
    // CR LF is one ending, so it does not count as two lines. A CR as the very last character
    // compares shorter than the pair and is taken alone.
    const size_t length = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({text.substr(start, end - start), text.substr(end, length)});
    start = end + length;
  }
  return lines;
}

SettingsFile parse_settings(const std::string& path, const std::string& text, std::vector<std::string>& problems) {
  SettingsFile file;
  file.path = path;
  // The arguments select UTF-8, repeated keys and no multi-line values; a value spanning lines
  // could not work, as the parser sees one line at a time.
  CSimpleIniCaseA ini(true, true, false);
  std::string section;
  int number = 0;
  for (const TextLine& line : text_lines(text)) {
    ++number;
    const LineMeaning m = meaning_of(ini, line.body);
    if (m.kind == LineMeaning::heading) {
      section = m.name;
      file.headings.push_back({section, number});
    } else if (m.kind == LineMeaning::setting) {
      // Repeated keys are all kept, in order. A setting before any heading gets an empty section,
      // which load_settings reports as unknown.
      file.lines.push_back({section, m.name, m.value, number});
    } else if (m.kind == LineMeaning::bad) {
      if (file.bad_lines++ == 0) file.first_bad_line = number;
    }
  }
  if (file.bad_lines > 0) {
    std::string message = at_line(path, file.first_bad_line) + "not a setting (key = value) nor a [section]; ignored";
    if (file.bad_lines > 1) message += " (and " + std::to_string(file.bad_lines - 1) + " more such lines)";
    problems.push_back(message);
  }
  return file;
}

bool read_settings_file(const std::string& path, SettingsFile& file, std::vector<std::string>& problems,
                        std::string& refusal) {
  file = SettingsFile{};
  file.path = path;
  std::string text, why;
  switch (read_user_file(path, SETTINGS_FILE_LIMIT, text, why)) {
    case UserFileRead::missing: return true;
    case UserFileRead::refused: refusal = printable(path) + ": " + why; return false;
    case UserFileRead::ok: break;
  }
  if (text.find('\0') != std::string::npos) {
    refusal = printable(path) + ": not a text file";
    return false;
  }
  file = parse_settings(path, text, problems);
  // Set after parsing, because parse_settings returns a fresh SettingsFile in which `exists` is
  // false.
  file.exists = true;
  return true;
}

bool load_settings(Options& options, std::vector<std::string>& problems) {
  const bool named = given(options, "--config");
  const std::string path = named ? options.config : default_settings_path();
  // Recorded before the file is read, so the path is known even when no file is there yet.
  options.settings_path = path;
  if (path.empty()) return true;
  SettingsFile file;
  std::string refusal;
  if (!read_settings_file(path, file, problems, refusal)) {
    problems.push_back(named ? "--config " + refusal : refusal + "; using the defaults");
    return !named;
  }
  if (named && !file.exists)
    problems.push_back("--config " + printable(path) + ": no such file; using the defaults");
  Loader loader{file, options, problems};
  // File order makes the last valid line win. With "volume = 50" and then "volume = 200", the
  // second is refused and its message says 50 is used.
  for (const SettingLine& s : file.lines) {
    if (s.section == "window") loader.window(s);
    else if (s.section == "game") loader.game(s);
    else if (s.section == "keys") options.key_settings.push_back({s.key, s.value, s.line});
    else if (s.section == "pad") options.pad_settings.push_back({s.key, s.value, s.line});
    else
      problems.push_back(at_line(path, s.line) + printable(s.key) + ": no section [" + printable(s.section) +
                         "] (there are [window], [game], [keys] and [pad]); ignored");
  }
  return true;
}

// The keys and words must stay those Loader accepts, so that this text can be read back as a
// settings file; a new [window] setting needs a line in both places.
std::string settings_text(const Options& o) {
  std::string t;
  t += "[window]\n";
  t += "scale = " + std::to_string(o.scale) + "\n";
  t += std::string("fullscreen = ") + yes_no(o.fullscreen) + "\n";
  t += std::string("integer_scale = ") + yes_no(o.integer_scale) + "\n";
  t += std::string("aspect = ") + (o.square_pixels ? "square" : "4:3") + "\n";
  t += std::string("picture = ") + (o.scanlines ? "scanlines" : "sharp") + "\n";
  t += "volume = " + std::to_string(o.volume) + "\n";
  t += std::string("mute = ") + yes_no(o.mute) + "\n";
  t += std::string("sound = ") + (o.speaker_sound ? "speaker" : "clean") + "\n";
  t += std::string("input_display = ") + yes_no(o.input_display) + "\n";
  t += std::string("seek_bar = ") + (o.seek_bar_stays ? "always" : "fade") + "\n";
  t += std::string("pause_on_focus_loss = ") + yes_no(o.pause_on_focus_loss) + "\n";
  t += "run_ahead = " + std::to_string(o.run_ahead) + "\n";
  t += "\n[game]\n";
  // An empty value is how no directory is written: Loader::game passes over it without a message.
  t += o.dir ? "dir = " + *o.dir + "\n" : "dir =\n";
  return t;
}

}  // namespace vormix::frontend
