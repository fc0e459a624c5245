// Writing changed settings back into the player's file, his comments, order and line endings
// kept.
#include <filesystem>
#include <map>

#include "common/os.h"
#include "common/printable.h"
#include "common/settings_file.h"
#include "common/user_file.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

// Starts with '#', so the parser takes it for a comment, and its line feed becomes the line ending
// of a newly made file.
constexpr const char* NEW_FILE_HEADING =
    "# VORMIX MAN settings (see the README's \"Settings file\"; vormix --print-config shows them all)\n";

bool blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The line with its value replaced; the key as written and a trailing " ; comment" stay.
std::string with_value(std::string_view line, const std::string& value) {
  const size_t separator = line.find('=');
  if (separator == std::string_view::npos) return std::string(line);
  std::string out = std::string(line.substr(0, separator + 1)) + " " + value;
  // In "volume = 50 ; quiet" the blank before ';' is at 11, so a new value of 70 gives "volume =
  // 70 ; quiet". The inner loop steps back over all blanks there, keeping the comment's spacing,
  // but never past the '='.
  for (size_t i = separator + 1; i + 1 < line.size(); ++i)
    if ((line[i] == ' ' || line[i] == '\t') && line[i + 1] == ';') {
      size_t from = i;
      while (from > separator + 1 && (line[from - 1] == ' ' || line[from - 1] == '\t')) --from;
      return out + std::string(line.substr(from));
    }
  return out;
}

// The file to write: the path itself, or the file a symbolic link there leads to (a player may
// keep his settings elsewhere and link them in).
bool target_of(const std::string& path, fs::path& target, std::string& message) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(host_path(path), ec);
  // Tested before `ec`, which may be set for a missing file too; a missing file is no failure
  // here, since it will be made.
  if (link.type() == fs::file_type::not_found) {
    target = host_path(path);
    return true;
  }
  if (ec) {
    message = printable(path) + ": " + ec.message();
    return false;
  }
  if (!fs::is_symlink(link)) {
    target = host_path(path);
    return true;
  }
  // The link is resolved so that the file behind it is replaced; replacing the path itself would
  // put a regular file where the link was.
  target = fs::canonical(host_path(path), ec);
  if (ec) {
    message = printable(path) + ": a symbolic link that leads to no file (" + ec.message() + ")";
    return false;
  }
  return true;
}

}  // namespace

std::string merged_window_settings(const std::string& text, const SettingChanges& changes) {
  std::vector<std::string> problems;
  const SettingsFile file = parse_settings("", text, problems);
  const std::vector<TextLine> lines = text_lines(text);
  std::string_view newline = "\n";
  for (const TextLine& l : lines)
    if (!l.ending.empty()) {
      newline = l.ending;
      break;
    }

  // Each key's last line in [window] gets the new value; keys not there follow the section's
  // last setting, or its heading, or a new section at the end.
  std::map<int, std::string> replaced;
  std::vector<std::string> added;
  // The line that new keys follow, counted from 1; 0 means there is no [window]. The settings loop
  // runs second, so a setting takes precedence over a heading.
  int after = 0;
  for (const SectionLine& h : file.headings)
    if (h.name == "window") after = h.line;
  for (const SettingLine& s : file.lines)
    if (s.section == "window") after = s.line;
  for (const auto& [key, value] : changes) {
    int at = 0;
    // The last match is the one to change, because load_settings lets later lines override earlier
    // ones.
    for (const SettingLine& s : file.lines)
      if (s.section == "window" && s.key == key) at = s.line;
    if (at > 0) replaced[at] = with_value(lines[static_cast<size_t>(at - 1)].body, value);
    else added.push_back(key + " = " + value);
  }
  std::string out;
  const auto add_lines = [&] {
    for (const std::string& a : added) out.append(a).append(newline);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const auto r = replaced.find(number);
    out += r != replaced.end() ? std::string_view(r->second) : lines[i].body;
    if (number == after && !added.empty()) {
      // A last line without an ending needs one first, or the new key would run on from it:
      // "[window]", "scale = 2" and an added volume of 50 end as three separate lines.
      out.append(lines[i].ending.empty() ? newline : lines[i].ending);
      add_lines();
    } else {
      out.append(lines[i].ending);
    }
  }
  if (after == 0 && !added.empty()) {
    // First the unfinished last line is ended, then an empty line sets the new section apart
    // unless one is already there. An empty text gets neither and starts with the heading.
    if (!lines.empty() && lines.back().ending.empty()) out.append(newline);
    if (!lines.empty() && !blank(lines.back().body)) out.append(newline);
    out.append("[window]").append(newline);
    add_lines();
  }
  return out;
}

WriteBack write_window_settings(const std::string& path, const SettingChanges& changes, std::string& message,
                                const std::function<void()>& meanwhile) {
  fs::path target;
  if (!target_of(path, target, message)) return WriteBack::refused;
  const std::string where = utf8_path(target);
  // Read, merged, written; and written only when the file still holds what was read (else read
  // again), so that an edit made meanwhile is kept.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string text, why;
    UserFileInfo info;
    const UserFileRead read = read_user_file(where, SETTINGS_FILE_LIMIT, text, why, &info);
    if (read == UserFileRead::refused) {
      message = printable(where) + ": " + why;
      return WriteBack::refused;
    }
    if (read == UserFileRead::ok) {
      if (!info.owned) {
        message = printable(where) + ": not the user's own file, so it is left as it is";
        return WriteBack::refused;
      }
      if (!info.writable) {
        message = printable(where) + " is read-only: the settings changed in the window are not written back";
        return WriteBack::read_only;
      }
      std::vector<std::string> problems;
      // Parsed only to find lines that are no settings. One such line is enough to leave the file
      // alone, as it may not be a settings file at all.
      const SettingsFile file = parse_settings(where, text, problems);
      if (text.find('\0') != std::string::npos || file.bad_lines > 0) {
        message = printable(where) + ": not all settings (" +
                  (file.bad_lines > 0 ? "line " + std::to_string(file.first_bad_line) + " is none" : "not text") +
                  "), so it is left as it is";
        return WriteBack::refused;
      }
    } else {
      text = NEW_FILE_HEADING;
      std::error_code ec;
      // The error code only keeps this from throwing; the result is not looked at here.
      if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    }
    const std::string out = merged_window_settings(text, changes);
    // Tells os_replace_file whether its text is still based on the current file. A file that was
    // missing must still be missing; otherwise bytes, device and inode must all match, so even an
    // identical file put in its place counts as a change.
    const auto unchanged = [&] {
      if (meanwhile) meanwhile();
      std::string now, w;
      UserFileInfo now_info;
      const UserFileRead again = read_user_file(where, SETTINGS_FILE_LIMIT, now, w, &now_info);
      if (read == UserFileRead::missing) return again == UserFileRead::missing;
      return again == UserFileRead::ok && now == text && now_info.device == info.device && now_info.inode == info.inode;
    };
    std::string error;
    switch (os_replace_file(where, out, unchanged, error)) {
      case Replaced::yes: return WriteBack::written;
      case Replaced::failed: message = printable(error); return WriteBack::refused;
      // Leaves only the switch: the loop goes round, reads the file again and merges the changes
      // into its new content, up to eight times.
      case Replaced::changed_meanwhile: break;
    }
  }
  message = printable(where) + " kept changing while the settings were written, so it is left as it is";
  return WriteBack::refused;
}

}  // namespace vormix::frontend
