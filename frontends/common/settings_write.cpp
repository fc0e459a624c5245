// Writing changed settings back into the player's file, his comments and order kept.
#include <filesystem>
#include <fstream>

#include "common/os.h"
#include "common/settings_file.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The line with its value replaced; the key as written and a trailing " ; comment" stay.
std::string with_value(const std::string& line, const std::string& value) {
  const size_t separator = line.find_first_of("=:");
  if (separator == std::string::npos) return line;
  std::string out = line.substr(0, separator + 1) + " " + value;
  for (size_t i = separator + 1; i + 1 < line.size(); ++i)
    if ((line[i] == ' ' || line[i] == '\t') && line[i + 1] == ';') {
      size_t from = i;
      while (from > separator + 1 && (line[from - 1] == ' ' || line[from - 1] == '\t')) --from;
      return out + line.substr(from);
    }
  return out;
}

// The file to write: the path itself, or the regular file a symbolic link there leads to (a
// player may keep his settings elsewhere and link them in). Anything else is refused.
bool target_of(const std::string& path, fs::path& target, std::string& error) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(host_path(path), ec);
  if (!fs::exists(link)) {
    target = host_path(path);
    return true;
  }
  if (fs::is_symlink(link)) {
    target = fs::canonical(host_path(path), ec);
    if (ec) {
      error = path + " is a symbolic link to nothing";
      return false;
    }
  } else {
    target = host_path(path);
  }
  if (!fs::is_regular_file(target, ec)) {
    error = utf8_path(target) + " is not a regular file";
    return false;
  }
  return true;
}

}  // namespace

bool write_window_settings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& changes,
                           std::string& error) {
  fs::path target;
  if (!target_of(path, target, error)) return false;
  std::error_code ec;
  const bool existed = fs::exists(target, ec);
  std::vector<std::string> problems;
  const SettingsFile file = read_settings_file(utf8_path(target), problems);
  std::string text;
  if (existed) {
    std::ifstream in(target, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) {
      error = "cannot read " + utf8_path(target);
      return false;
    }
  } else {
    text = "# VORMIX MAN settings (see the README's \"Settings file\"; vormix --print-config shows them all)\n";
  }
  std::vector<std::string> lines = split_lines(text);

  // Each key's last line in [window] gets the new value; keys not there follow the section's
  // last setting, or its heading, or a new section at the end.
  std::vector<std::string> added;
  int last_in_section = 0;
  for (const SettingLine& s : file.lines)
    if (s.section == "window") last_in_section = s.line;
  for (const auto& [key, value] : changes) {
    int at = 0;
    for (const SettingLine& s : file.lines)
      if (s.section == "window" && s.key == key) at = s.line;
    if (at > 0 && at <= static_cast<int>(lines.size())) lines[static_cast<size_t>(at - 1)] = with_value(lines[static_cast<size_t>(at - 1)], value);
    else added.push_back(key + " = " + value);
  }
  if (!added.empty()) {
    if (last_in_section == 0)
      for (size_t i = 0; i < lines.size(); ++i)
        if (trimmed(lines[i]) == "[window]") last_in_section = static_cast<int>(i + 1);
    if (last_in_section == 0) {
      if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
      lines.emplace_back("[window]");
      last_in_section = static_cast<int>(lines.size());
    }
    lines.insert(lines.begin() + last_in_section, added.begin(), added.end());
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";

  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::create_directories(dir, ec);
  return os_replace_file(utf8_path(target), out, error);
}

}  // namespace vormix::frontend
