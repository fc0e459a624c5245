// The player's settings file: INI, read with inih. What it says fills every option the command
// line left out; what it leaves out keeps its default. The window writes back the settings the
// player changed while playing (fullscreen, volume, mute).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "common/options.h"

namespace vormix::frontend {

// $XDG_CONFIG_HOME/vormix-man/vormix.conf, else ~/.config/vormix-man/vormix.conf (on Windows
// %APPDATA%\vormix-man\vormix.conf); empty when the host names no place.
std::string default_settings_path();

// One "key = value" line of the file.
struct SettingLine {
  std::string section, key, value;
  int line = 0;
};

struct SettingsFile {
  std::string path;
  std::vector<SettingLine> lines;  // in the file's order
};

// Reads the file at `path`; a file that is not there is an empty one. Each line that is not a
// setting, and a file that cannot be read, adds one message to `problems`.
SettingsFile read_settings_file(const std::string& path, std::vector<std::string>& problems);

// Sets every option the command line did not give from the file (--config, else the default
// path): a bad value or an unknown key adds one message naming the file, line and key to
// `problems` and leaves the default. The [keys] section goes to `options.key_settings`.
void load_settings(Options& options, std::vector<std::string>& problems);

// The [window] and [game] settings in force, in the file's format.
std::string settings_text(const Options& options);

// Gives the [window] keys in `changes` their new values in the file at `path`, every other line
// kept as it was: a key that is not there yet is added to the section. The new text goes to a
// new file beside the old one, which then takes the old one's place, so the file is never seen
// half written. false with the reason in `error`.
bool write_window_settings(const std::string& path, const std::vector<std::pair<std::string, std::string>>& changes,
                           std::string& error);

}  // namespace vormix::frontend
