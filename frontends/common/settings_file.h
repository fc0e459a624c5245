// The player's settings file: INI, read with SimpleIni. What it says fills every option the
// command line left out; what it leaves out keeps its default. The window writes back the
// settings the player changed while playing (fullscreen, volume, mute, picture, sound, the
// input display).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/options.h"

namespace vormix::frontend {

// The largest settings file read: far more than any player writes, little enough that a device
// or a runaway file given as one costs nothing.
constexpr size_t SETTINGS_FILE_LIMIT = 256 * 1024;

// $XDG_CONFIG_HOME/vormix-man/vormix.conf, else ~/.config/vormix-man/vormix.conf (on Windows
// %APPDATA%\vormix-man\vormix.conf); empty when the host names no place.
std::string default_settings_path();

// One "key = value" line of the file (a " ; comment" after the value is not part of it).
struct SettingLine {
  std::string section, key, value;
  int line = 0;
};

// One "[section]" line.
struct SectionLine {
  std::string name;
  int line = 0;
};

struct SettingsFile {
  std::string path;
  bool exists = false;
  std::vector<SettingLine> lines;  // in the file's order
  std::vector<SectionLine> headings;
  int bad_lines = 0;  // lines that are none of a setting, a [section], a comment, blank
  int first_bad_line = 0;
};

// The file's lines as the parser counts them, each with its ending (LF, CR LF, CR, or none at
// the end of the file).
struct TextLine {
  std::string_view body, ending;
};
std::vector<TextLine> text_lines(std::string_view text);

// `text` read as the settings file at `path`. Lines end in LF, CR LF or CR; a value stands on its
// key's line. Lines that are no setting add one message to `problems`.
SettingsFile parse_settings(const std::string& path, const std::string& text, std::vector<std::string>& problems);

// Reads the file at `path` (non-blocking, a regular file only, at most SETTINGS_FILE_LIMIT
// bytes, text only); a file that is not there is an empty one. false when it is there but cannot
// be taken, with why in `refusal` (one line naming the file).
bool read_settings_file(const std::string& path, SettingsFile& file, std::vector<std::string>& problems,
                        std::string& refusal);

// Sets every option the command line did not give from the file (--config, else the default
// path): a bad value or an unknown key adds one message naming the file, line and key to
// `problems` and leaves the default. The [keys] section goes to `options.key_settings`. false
// when the file --config names cannot be taken (its one line is the last of `problems`): the
// run must not go on. The default file's troubles are only messages.
bool load_settings(Options& options, std::vector<std::string>& problems);

// The [window] and [game] settings in force, in the file's format.
std::string settings_text(const Options& options);

using SettingChanges = std::vector<std::pair<std::string, std::string>>;

// `text` with the [window] keys in `changes` given their new values, every other byte kept: a
// key's last line gets the value, a key that is not there yet is added to the section (or to a
// new [window] at the end), in the file's own line ending.
std::string merged_window_settings(const std::string& text, const SettingChanges& changes);

enum class WriteBack {
  written,
  read_only,  // the player made the file read-only: it is left as it is
  refused,    // it could not or must not be written; `message` says why
};

// Gives the [window] keys in `changes` their new values in the file at `path` (or the regular
// file a symbolic link there leads to), only when that is a regular file that reads as a
// settings file, is the user's own and may be written: the new text goes to a new file beside
// it, with its permissions and owner, which then takes its place, so the file is never seen half
// written; when the file changed meanwhile, the changes are merged into what it holds now. A
// file that is not there yet is made. `message` says what happened unless written. `meanwhile`
// runs just before the file is compared with what was read (the tests edit the file there).
WriteBack write_window_settings(const std::string& path, const SettingChanges& changes, std::string& message,
                                const std::function<void()>& meanwhile = nullptr);

}  // namespace vormix::frontend
