#include "common/settings_file.h"

#include <ini.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/os.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

// Hands inih the file one line at a time and counts them, so that every setting knows its line.
struct LineReader {
  const std::string& text;
  size_t pos = 0;
  int line = 0;
  std::vector<int> too_long;
};

char* read_line(char* out, int size, void* stream) {
  LineReader& r = *static_cast<LineReader*>(stream);
  if (r.pos >= r.text.size()) return nullptr;
  size_t end = r.text.find('\n', r.pos);
  if (end == std::string::npos) end = r.text.size();
  std::string_view line(r.text.data() + r.pos, end - r.pos);
  r.pos = end + 1;
  ++r.line;
  // inih would take the rest of a long line for a line of its own: it is dropped whole instead.
  if (line.size() + 2 > static_cast<size_t>(size)) {
    r.too_long.push_back(r.line);
    line = {};
  }
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\n';
  out[line.size() + 1] = '\0';
  return out;
}

struct Collector {
  LineReader& reader;
  SettingsFile& file;
};

int take_setting(void* user, const char* section, const char* key, const char* value) {
  Collector& c = *static_cast<Collector*>(user);
  c.file.lines.push_back({section, key, value, c.reader.line});
  return 1;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::optional<bool> parse_bool(const std::string& value) {
  const std::string v = lower(value);
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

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
  if (path.rfind("~/", 0) == 0 && home != nullptr && *home != '\0') return home + path.substr(1);
  return path;
}

struct Loader {
  const SettingsFile& file;
  Options& options;
  std::vector<std::string>& problems;

  void bad(const SettingLine& s, const std::string& what, const std::string& used) {
    problems.push_back(file.path + ":" + std::to_string(s.line) + ": " + s.key + ": \"" + s.value + "\" is not " +
                       what + "; using " + used);
  }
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
      if (s.value == "4:3" || s.value == "square") options.square_pixels = s.value == "square";
      else bad(s, "4:3 or square", options.square_pixels ? "square" : "4:3");
    } else if (s.key == "volume") {
      if (given(options, "--volume")) return;
      if (const auto n = parse_int(s.value, 0, 100)) options.volume = *n;
      else bad(s, "a whole number from 0 to 100", std::to_string(options.volume));
    } else if (s.key == "mute") {
      flag(s, "--mute", options.mute);
    } else if (s.key == "pause_on_focus_loss") {
      flag(s, "--no-pause-on-focus-loss", options.pause_on_focus_loss);
    } else {
      unknown(s);
    }
  }
  void game(const SettingLine& s) {
    if (s.key != "dir") return unknown(s);
    // A replay brings its own directory; the command line's --dir wins.
    if (given(options, "--dir") || !options.play.empty() || s.value.empty()) return;
    const std::string dir = expand_home(s.value);
    std::error_code ec;
    if (fs::is_directory(host_path(dir), ec)) options.dir = dir;
    else bad(s, "a directory", "the user data directory");
  }
  void unknown(const SettingLine& s) {
    problems.push_back(file.path + ":" + std::to_string(s.line) + ": no setting \"" + s.key + "\" in [" + s.section +
                       "]; ignored");
  }
};

}  // namespace

SettingsFile read_settings_file(const std::string& path, std::vector<std::string>& problems) {
  SettingsFile file;
  file.path = path;
  std::ifstream in(host_path(path), std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (fs::exists(host_path(path), ec)) problems.push_back(path + ": cannot be read; using the defaults");
    return file;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  if (text.find('\0') != std::string::npos) {
    problems.push_back(path + ": not a text file; using the defaults");
    return file;
  }
  LineReader reader{text, 0, 0, {}};
  Collector collector{reader, file};
  const int first_error = ini_parse_stream(read_line, &reader, take_setting, &collector);
  std::optional<int> error_line;
  if (first_error > 0) error_line = first_error;
  for (int line : reader.too_long)
    if (!error_line || line < *error_line) error_line = line;
  if (error_line)
    problems.push_back(path + ":" + std::to_string(*error_line) +
                       ": not a setting (key = value) nor a [section]; ignored");
  return file;
}

void load_settings(Options& options, std::vector<std::string>& problems) {
  const std::string path = given(options, "--config") ? options.config : default_settings_path();
  options.settings_path = path;
  if (path.empty()) return;
  std::error_code ec;
  if (given(options, "--config") && !fs::exists(host_path(path), ec)) {
    problems.push_back("--config " + path + ": no such file; using the defaults");
    return;
  }
  const SettingsFile file = read_settings_file(path, problems);
  Loader loader{file, options, problems};
  for (const SettingLine& s : file.lines) {
    if (s.section == "window") loader.window(s);
    else if (s.section == "game") loader.game(s);
    else if (s.section == "keys") options.key_settings.push_back({s.key, s.value, s.line});
    else if (s.section == "pad") options.pad_settings.push_back({s.key, s.value, s.line});
    else
      problems.push_back(path + ":" + std::to_string(s.line) + ": " + s.key + ": no section [" + s.section +
                         "] (there are [window], [game], [keys] and [pad]); ignored");
  }
}

std::string settings_text(const Options& o) {
  std::string t;
  t += "[window]\n";
  t += "scale = " + std::to_string(o.scale) + "\n";
  t += std::string("fullscreen = ") + yes_no(o.fullscreen) + "\n";
  t += std::string("integer_scale = ") + yes_no(o.integer_scale) + "\n";
  t += std::string("aspect = ") + (o.square_pixels ? "square" : "4:3") + "\n";
  t += "volume = " + std::to_string(o.volume) + "\n";
  t += std::string("mute = ") + yes_no(o.mute) + "\n";
  t += std::string("pause_on_focus_loss = ") + yes_no(o.pause_on_focus_loss) + "\n";
  t += "\n[game]\n";
  t += o.dir ? "dir = " + *o.dir + "\n" : "dir =\n";
  return t;
}

}  // namespace vormix::frontend
