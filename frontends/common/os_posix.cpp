// The frontends' calls into a POSIX host (Linux, and the browser build's emscripten).
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/os.h"

namespace vormix::frontend {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal) { stop_signal = signal; }

bool set_in_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

void os_start() {}

std::vector<std::string> os_arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool os_stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

bool os_may_have_display(std::string& why) {
  if (set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY") || set_in_environment("SDL_VIDEODRIVER"))
    return true;
  why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  return false;
}

std::string os_data_directory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vormix-man";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/vormix-man";
  return "";
}

bool os_directory_readable(const std::string& dir, std::string& why) {
  if (::access(dir.c_str(), R_OK | X_OK) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool os_make_temp_directory(const std::string& stem, std::string& dir) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (stem + "-XXXXXX")).string();
  if (ec || mkdtemp(pattern.data()) == nullptr) return false;
  dir = pattern;
  return true;
}

void install_stop_signals() {
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  std::signal(SIGHUP, on_stop_signal);
}

bool stop_requested() { return stop_signal != 0; }

std::FILE* host_fopen(const std::string& utf8, const char* mode) { return std::fopen(utf8.c_str(), mode); }

}  // namespace vormix::frontend
