// The files the user names, on a POSIX host.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/dos_open_posix.h"
#include "common/named_file.h"

namespace vormix::frontend {
namespace {

std::string kind_of(mode_t mode) { return S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file"; }

// Gives the new file `temp` in `dir` its name `name`, replacing what is there.
bool rename_into(int dir, const std::string& temp, const std::string& name) {
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) == 0) return true;
  // The unlink may set errno itself, and the callers build their message from the errno of the
  // failed rename.
  const int why = errno;
  ::unlinkat(dir, temp.c_str(), 0);
  errno = why;
  return false;
}

// A name beside `name` that nothing has yet; the new file is made under it or linked to it.
std::string temp_name(const std::string& name, int attempt) {
  // For "a.mkv", process 41 and attempt 0 this is ".a.mkv.41-0.new". sweep_left_behind() reads the
  // process number back out of this form, so the two change together.
  return "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".new";
}

// The new files a killed run left beside `name` (killed in the instant between naming its new
// file and renaming it over the old one): removed, when the run that made them is gone.
void sweep_left_behind(int dir, const std::string& name) {
  // A second descriptor for the same directory: closedir() closes the one it was given, and the
  // caller still needs `dir`.
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* d = ::fdopendir(listed);
  if (d == nullptr) {
    ::close(listed);
    return;
  }
  const std::string prefix = "." + name + ".";
  // Names are collected first and removed after the loop, so the directory does not change while
  // readdir() walks it.
  std::vector<std::string> gone;
  while (const dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    // Something must stand between the prefix and the four characters of ".new", or there is no
    // process number to read.
    if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".new") != 0)
      continue;
    // strtol stops at the dash: "41-0.new" gives 41.
    const long pid = std::strtol(entry.c_str() + prefix.size(), nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists. Just ESRCH counts as gone:
    // EPERM means it lives under another user, and its file stays. Zero and negative numbers are
    // left out because kill() takes them for process groups.
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.push_back(entry);
  }
  for (const std::string& entry : gone) ::unlinkat(::dirfd(d), entry.c_str(), 0);
  ::closedir(d);
}

// Writes the whole file under no name or a temporary one, then renames it over `name`. A `mode` of
// 0 means there are no old permissions to carry over, and the new file keeps 0666 less the umask.
// On false, errno says why.
bool write_beside(int dir, const std::string& name, const std::string& bytes, mode_t mode) {
  sweep_left_behind(dir, name);
#if defined(O_TMPFILE)
  {
    // No name until it is whole: a run killed while writing leaves nothing.
    const Fd out(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (out.fd >= 0) {
      // fchmod is needed because the umask cuts the mode given to openat. The fsync comes before
      // the file gets its name, so the name is not moved to contents that are not yet written out.
      if (!write_all(out.fd, bytes) || (mode != 0 && ::fchmod(out.fd, mode) != 0) || ::fsync(out.fd) != 0) return false;
      const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
      for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = temp_name(name, attempt);
        // linkat does not replace an existing name, so the file is linked under a temporary name
        // first and the rename does the replacing. A taken name (EEXIST) leads to the next attempt
        // number.
        if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
          return rename_into(dir, temp, name);
        if (errno != EEXIST) break;
      }
      if (errno != ENOENT) return false;  // ENOENT: no /proc to link it by
    }
  }
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = temp_name(name, attempt);
    // Reached where unnamed files cannot be made or linked. O_EXCL makes the call fail on a name
    // that exists, so another run's file is not opened and overwritten.
    const Fd out(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0 && errno == EEXIST) continue;
    if (out.fd < 0) return false;
    if (!write_all(out.fd, bytes) || (mode != 0 && ::fchmod(out.fd, mode) != 0) || ::fsync(out.fd) != 0) {
      const int why = errno;
      ::unlinkat(dir, temp.c_str(), 0);
      errno = why;
      return false;
    }
    return rename_into(dir, temp, name);
  }
  return false;
}

}  // namespace

std::FILE* open_named_input(const std::string& path, FileId& id, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its type could
  // be looked at. O_NOCTTY keeps a terminal from becoming the controlling one.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) {
    error = shown(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  // The type comes from the open descriptor, not from the path, so the file checked is the file
  // read.
  if (!S_ISREG(st.st_mode)) {
    error = shown(path) + ": " + kind_of(st.st_mode);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd.fd, "rb");
  if (f == nullptr) {
    error = shown(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  // From here fclose() on `f` closes the descriptor, so `fd` has to give it up; the returns above
  // leave it with `fd`.
  fd.release();
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), "", true};
  return f;
}

NamedOutput::~NamedOutput() {
  if (dir >= 0) ::close(static_cast<int>(dir));
}

bool prepare_output(NamedOutput& out, const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  // The assignment swaps, so a directory `out` held from an earlier call is closed with the
  // temporary.
  out = NamedOutput{};
  out.path = path;
  const fs::path given = path;
  out.name = given.filename().string();
  // "a/run.png" gives folder "a" and name "run.png"; a bare "run.png" gives folder ".". "a/" has
  // an empty name and is refused below as a directory.
  const std::string folder = given.has_parent_path() ? given.parent_path().string() : ".";
  if (out.name.empty() || out.name == "." || out.name == "..") {
    error = shown(path) + ": " + std::strerror(EISDIR);
    return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (dir < 0 || ::fstat(dir, &st) != 0) {
    error = shown(path) + ": " + std::strerror(errno);
    if (dir >= 0) ::close(dir);
    return false;
  }
  // Held by `out` from here on, so the later returns need no close of their own.
  out.dir = dir;
  struct stat there {};
  // Flag 0 follows a symbolic link: the link is judged by what it points to.
  if (::fstatat(dir, out.name.c_str(), &there, 0) == 0) {
    if (!S_ISREG(there.st_mode)) {
      error = shown(path) + ": " + kind_of(there.st_mode);
      return false;
    }
    out.id = {static_cast<uint64_t>(there.st_dev), static_cast<uint64_t>(there.st_ino), "", true};
  } else if (errno == ENOENT) {
    out.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), out.name, true};
  } else {
    error = shown(path) + ": " + std::strerror(errno);
    return false;
  }
  // AT_EACCESS asks for the effective user, the one that creating files goes by. Both the new file
  // and the rename need write and search permission on the directory, not on the old file.
  if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    error = shown(path) + ": cannot write in " + shown(folder) + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool write_output(const NamedOutput& out, const std::string& bytes, std::string& error) {
  const int dir = static_cast<int>(out.dir);
  struct stat old {};
  // The replacement takes over the permission bits of the file it replaces; 0 when there is none.
  const mode_t mode = ::fstatat(dir, out.name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0;
  if (dir >= 0 && write_beside(dir, out.name, bytes, mode)) return true;
  // With no directory held, no call has left a fitting errno, so EBADF stands in.
  error = "cannot write " + shown(out.path) + " (" + std::strerror(dir >= 0 ? errno : EBADF) + ")";
  return false;
}

GrowingOutput::~GrowingOutput() { abandon_output(*this); }

bool begin_output(const NamedOutput& out, GrowingOutput& file, std::string& error) {
  // A `file` used before gives up its descriptor and its temporary name first.
  abandon_output(file);
  const int dir = static_cast<int>(out.dir);
  file.dir = dir;
  if (dir >= 0) {
    sweep_left_behind(dir, out.name);
#if defined(O_TMPFILE)
    // No name until it is whole: a run killed while writing leaves nothing. It is named at the end
    // through /proc, so only where that is there.
    if (::access("/proc/self/fd", X_OK) == 0) file.fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // `temp` stays empty on this way, which is how finish_output() knows that the file still has
    // to be linked.
    if (file.fd >= 0) return true;
#endif
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
      file.temp = temp_name(out.name, attempt);
      file.fd = ::openat(dir, file.temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (file.fd < 0 && errno != EEXIST) break;
    }
    if (file.fd >= 0) return true;
    // No file was made under the last name tried. Were it kept, abandon_output() would unlink a
    // file that belongs to someone else.
    file.temp.clear();
  }
  error = "cannot write " + shown(out.path) + " (" + std::strerror(dir >= 0 ? errno : EBADF) + ")";
  return false;
}

bool finish_output(const NamedOutput& out, GrowingOutput& file, std::string& error) {
  const int dir = file.dir;
  struct stat old {};
  const mode_t mode = ::fstatat(dir, out.name.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0;
  // The caller has written the contents through `file.fd` by now; they are flushed before the name
  // moves to them.
  bool ok = file.fd >= 0 && (mode == 0 || ::fchmod(file.fd, mode) == 0) && ::fsync(file.fd) == 0;
#if defined(O_TMPFILE)
  if (ok && file.temp.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    ok = false;
    for (int attempt = 0; attempt < 100 && !ok; ++attempt) {
      const std::string temp = temp_name(out.name, attempt);
      if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file.temp = temp;
        ok = true;
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
#endif
  if (ok) {
    ok = rename_into(dir, file.temp, out.name);
    file.temp.clear();  // renamed, or removed by rename_into
  }
  // Saved before abandon_output(), whose close() may change errno. After a success that call only
  // closes the descriptor, since `temp` is empty.
  const int why = errno;
  abandon_output(file);
  if (ok) return true;
  error = "cannot write " + shown(out.path) + " (" + std::strerror(why) + ")";
  return false;
}

// Resets what it releases, so a second call, such as the destructor's after finish_output(), does
// nothing. `dir` is only borrowed and is not closed here.
void abandon_output(GrowingOutput& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  if (!file.temp.empty() && file.dir >= 0) ::unlinkat(file.dir, file.temp.c_str(), 0);
  file.temp.clear();
}

}  // namespace vormix::frontend
