// What the frontends need from the operating system beyond standard C++: the command line,
// the console, the user's directories and the requests to stop. One implementation per host:
// os_posix.cpp and os_windows.cpp.
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vormix::frontend {

// Called first in main: on Windows a program without a console of its own takes the one it was
// started from, so that --help, --version and the closing text reach it.
void os_start();
// Called last, with the exit status: on Windows a program started without a console shows what
// it wrote on standard error in a message box when it failed. Returns `status`.
int os_finish(int status);

// The program's arguments as UTF-8, whatever the host's own encoding of the command line.
std::vector<std::string> os_arguments(int argc, char** argv);

// Whether standard output is a terminal that understands ANSI colour sequences.
bool os_stdout_is_terminal();

// Sends standard error to the null device; returns what restores it (-1 when it stayed).
int os_quiet_stderr();
void os_restore_stderr(int saved);

// Whether a window can be opened at all; `why` says what is missing when not.
bool os_may_have_display(std::string& why);

// The user data directory ("" when the host names none).
std::string os_data_directory();

// The settings file: $XDG_CONFIG_HOME/vormix-man/vormix.conf or ~/.config/vormix-man/vormix.conf;
// on Windows %APPDATA%\vormix-man\vormix.conf ("" when the host names no place).
std::string os_settings_path();

// Puts `bytes` in place of the file `path` (or as a new one) in one step: written and flushed to
// a new file beside it first (unnamed until it is complete, where the system allows), with the
// old one's permissions and owner, which then takes the old one's name; so the file is never
// seen half written, and a killed run leaves nothing behind (killed in the instant between
// naming the new file and renaming it, it leaves PATH.new-PID-N, which the next call removes).
// `unchanged` is asked once the new file is complete, just before it takes the old one's place:
// false leaves the old file as it is.
enum class Replaced { yes, changed_meanwhile, failed };
Replaced os_replace_file(const std::string& path, const std::string& bytes, const std::function<bool()>& unchanged,
                         std::string& error);

// Seconds on a monotonic clock with an arbitrary start, for how long a run took.
double os_seconds();

// Makes the directory `dir` and every missing folder above it; whether `dir` is a directory then.
bool os_make_directories(const std::string& dir);

// `name` in the directory `dir`, written as the host writes paths: for messages.
std::string os_path_in(const std::string& dir, const std::string& name);

// Whether the directory can be listed and entered; `why` names the failure.
bool os_directory_readable(const std::string& dir, std::string& why);

// Makes a fresh private directory under the temporary directory, whose name starts with `stem`.
bool os_make_temp_directory(const std::string& stem, std::string& dir);

// Termination requests (signals; on Windows Ctrl+C, Ctrl+Break and closing the console) end the
// run cleanly: the host polls stop_requested() between waits.
void install_stop_signals();
bool stop_requested();

// File names are UTF-8 strings everywhere in the frontends. A path made from a plain std::string
// would take the host's narrow encoding (an ANSI code page on Windows); these keep UTF-8.
inline std::filesystem::path host_path(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }
inline std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}
std::FILE* host_fopen(const std::string& utf8, const char* mode);

// The system's words for the error of the last call that failed (errno; GetLastError on Windows).
std::string os_last_error();

}  // namespace vormix::frontend
