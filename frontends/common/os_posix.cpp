// The frontends' calls into a POSIX host (Linux, and the browser build's emscripten).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "common/dos_open_posix.h"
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

int os_finish(int status) { return status; }

std::vector<std::string> os_arguments(int argc, char** argv) { return {argv, argv + argc}; }

bool os_stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

int os_quiet_stderr() {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  return saved;
}

void os_restore_stderr(int saved) {
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
}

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

std::string os_settings_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/vormix-man/vormix.conf";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/vormix-man/vormix.conf";
  return "";
}

bool os_replace_file(const std::string& path, const std::string& bytes, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path target = path;
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write in " + dir.string() + " (" + std::strerror(errno) + ")";
    return false;
  }
  // The old file's permissions, or those a new file gets under the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat old{};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~mask);
  const bool ok = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + " (" + std::strerror(ok ? errno : saved) + ")";
    ::unlink(temp.c_str());
    return false;
  }
  return true;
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

std::string os_last_error() { return std::strerror(errno); }

}  // namespace vormix::frontend
