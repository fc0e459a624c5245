// The frontends' calls into a POSIX host (Linux, and the browser build's emscripten).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

namespace {

// A name beside `path` that nothing has yet, for the new file until it takes the old one's place.
bool link_beside(int fd, const std::string& path, std::string& temp) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (unsigned n = 0; n < 100; ++n) {
    temp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// What an earlier call killed between naming its new file and renaming it left beside `path`
// (PATH.new-PID-...): removed once the process that made it is gone.
void remove_leftovers(const std::string& dir, const std::string& path) {
  namespace fs = std::filesystem;
  const std::string stem = fs::path(path).filename().string() + ".new-";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(stem, 0) != 0) continue;
    const size_t digits = name.find_first_not_of("0123456789", stem.size());
    if (digits == stem.size() || digits == std::string::npos || name[digits] != '-' || digits - stem.size() > 9) continue;
    const pid_t maker = static_cast<pid_t>(std::stol(name.substr(stem.size(), digits - stem.size())));
    if (maker == ::getpid() || ::kill(maker, 0) == 0 || errno != ESRCH) continue;
    std::error_code status_ec;
    if (fs::symlink_status(it->path(), status_ec).type() == fs::file_type::regular) fs::remove(it->path(), status_ec);
  }
}

// A new file in `dir` with no name yet (`temp` left empty); where the system or the file system
// has no such files, one with a fresh name, in `temp`.
int new_file_in(const std::string& dir, const std::string& path, mode_t mode, std::string& temp) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#else
  (void)dir;
  (void)mode;
#endif
  temp = path + ".new-" + std::to_string(::getpid()) + "-XXXXXX";
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

}  // namespace

Replaced os_replace_file(const std::string& path, const std::string& bytes, const std::function<bool()>& unchanged,
                         std::string& error) {
  const std::filesystem::path target = path;
  const std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
  // The old file's permissions and owner, or those a new file gets under the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  const mode_t mode = existed ? (old.st_mode & 07777) : (0666 & ~mask);
  remove_leftovers(dir, path);
  std::string temp;
  const int fd = new_file_in(dir, path, mode, temp);
  if (fd < 0) {
    error = "cannot write in " + dir + " (" + std::strerror(errno) + ")";
    return Replaced::failed;
  }
  const auto fail = [&](const std::string& what) {
    error = what + " (" + std::strerror(errno) + ")";
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return Replaced::failed;
  };
  struct stat made {};
  if (!write_all(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fstat(fd, &made) != 0) return fail("cannot write " + path);
  if (existed && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return fail("cannot give the new " + path + " the old one's owner");
  if (::fsync(fd) != 0) return fail("cannot write " + path);
  if (!unchanged()) {
    ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
    return Replaced::changed_meanwhile;
  }
  if (temp.empty() && !link_beside(fd, path, temp)) {
    temp.clear();
    return fail("cannot write in " + dir);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot write " + path);
  ::close(fd);
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return Replaced::yes;
}

// clock_gettime rather than steady_clock, whose failure path (a system_error and its message)
// the page would otherwise carry.
double os_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// With mkdir rather than std::filesystem, which the page would otherwise carry for this alone.
bool os_make_directories(const std::string& dir) {
  for (size_t end = dir.find('/', 1); end != std::string::npos; end = dir.find('/', end + 1))
    ::mkdir(dir.substr(0, end).c_str(), 0777);
  ::mkdir(dir.c_str(), 0777);
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// As std::filesystem joins them, without it: the page has none.
std::string os_path_in(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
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
