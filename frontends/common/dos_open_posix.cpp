// DOS files on a POSIX host. A path is opened relative to a descriptor of the DOS directory in one
// step: openat2 with RESOLVE_BENEATH on Linux 5.6 and later, elsewhere a walk that opens one name
// at a time relative to the last and follows no link. Either way no renaming or linking inside
// the directory while the game runs can make it open a file outside.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "common/dos_open.h"
#include "common/dos_open_posix.h"
#include "platform/dos_files.h"
#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace vormix::frontend {
namespace {

bool walk_only = false;
bool openat2_missing = false;

bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

int open_with_openat2(int dir, const std::vector<std::string>& names, int flags) {
#if defined(__linux__) && defined(SYS_openat2)
  std::string path;
  for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = 0;
  do fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
#else
  (void)dir, (void)names, (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

int open_by_walk(int dir, const std::vector<std::string>& names, int flags) {
  Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (at.fd < 0) return -1;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    Fd next(::openat(at.fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (next.fd < 0) return -1;
    if (::fstat(next.fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    at = std::move(next);
  }
  int fd = -1;
  do fd = ::openat(at.fd, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// `names` opened beneath the directory `dir` with `flags`.
int open_beneath(int dir, const std::vector<std::string>& names, int flags) {
  if (!walk_only && !openat2_missing) {
    const int fd = open_with_openat2(dir, names, flags);
    // ENOSYS: a kernel older than 5.6; EPERM: a system call filter that does not know openat2.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
    if (errno == ENOSYS) openat2_missing = true;
  }
  return open_by_walk(dir, names, flags);
}

// The first in name order of the entries of `dir` that differ from `name` only in letter case.
std::optional<std::string> entry_like(int dir, const std::string& name) {
  Fd copy(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (copy.fd < 0) return std::nullopt;
  DIR* listing = ::fdopendir(copy.fd);
  if (listing == nullptr) return std::nullopt;
  copy.release();
  std::optional<std::string> best;
  while (const dirent* e = ::readdir(listing)) {
    const std::string candidate = e->d_name;
    if (platform::dos_same_name(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  ::closedir(listing);
  return best;
}

// Moves `temp` to `name` unless something is there under that name.
NewFile place(int dir, const std::string& temp, const std::string& name) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return NewFile::made;
  if (errno == EEXIST) return NewFile::exists;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return NewFile::failed;
#endif
  // Without renameat2: a hard link is refused where the name is taken.
  if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0) return NewFile::made;
  return errno == EEXIST ? NewFile::exists : NewFile::failed;
}

}  // namespace

void dos_open_walk_only(bool on) { walk_only = on; }

int open_dos_fd_at(int top, const std::vector<std::string>& names, bool write) {
  errno = ENOENT;
  if (names.empty()) return -1;
  for (const std::string& name : names)
    if (!plain_name(name)) return -1;
  std::vector<std::string> found;  // the names as the host directory spells them
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    const int flags = last ? (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY : O_RDONLY | O_DIRECTORY;
    found.push_back(names[i]);
    Fd fd(open_beneath(top, found, flags));
    if (fd.fd < 0 && errno == ENOENT) {
      found.pop_back();
      const Fd parent(found.empty() ? ::fcntl(top, F_DUPFD_CLOEXEC, 0)
                                    : open_beneath(top, found, O_RDONLY | O_DIRECTORY));
      if (parent.fd < 0) return -1;
      const std::optional<std::string> other = entry_like(parent.fd, names[i]);
      if (!other) {
        errno = ENOENT;
        return -1;
      }
      found.push_back(*other);
      fd = Fd(open_beneath(top, found, flags));
    }
    if (fd.fd < 0) return -1;
    if (!last) continue;
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
    if (write && (st.st_mode & S_IWUSR) == 0) {
      errno = EACCES;
      return -1;
    }
    return fd.release();
  }
  return -1;
}

std::FILE* open_dos_file_at(int top, const std::vector<std::string>& names, bool write) {
  Fd fd(open_dos_fd_at(top, names, write));
  if (fd.fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd.fd, write ? "r+b" : "rb");
  if (f != nullptr) fd.release();
  return f;
}

std::FILE* open_dos_file(const std::string& root, const std::vector<std::string>& names, bool write) {
  const Fd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return top.fd < 0 ? nullptr : open_dos_file_at(top.fd, names, write);
}

NewFile create_dos_file_at(int at, const std::string& name, const std::string& bytes) {
  if (!plain_name(name)) {
    errno = EINVAL;
    return NewFile::failed;
  }
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return NewFile::exists;
#if defined(O_TMPFILE)
  // Where the system has it, a file with no name until it is whole: nothing is left behind.
  Fd out(::openat(at, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (out.fd >= 0) {
    if (!write_all(out.fd, bytes) || ::fsync(out.fd) != 0) return NewFile::failed;
    const std::string self = "/proc/self/fd/" + std::to_string(out.fd);
    if (::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return NewFile::made;
    if (errno == EEXIST) return NewFile::exists;
    if (errno != ENOENT) return NewFile::failed;  // ENOENT: no /proc
  }
#endif
  const std::string temp = name + ".new";
  // One left by a run cut short, or a link: removed, never written through.
  ::unlinkat(at, temp.c_str(), 0);
  {
    const Fd named(::openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (named.fd < 0) return NewFile::failed;
    if (!write_all(named.fd, bytes) || ::fsync(named.fd) != 0) {
      const int why = errno;
      ::unlinkat(at, temp.c_str(), 0);
      errno = why;
      return NewFile::failed;
    }
  }
  const NewFile placed = place(at, temp, name);
  const int why = errno;
  ::unlinkat(at, temp.c_str(), 0);  // left after a hard link or a refusal
  errno = why;
  return placed;
}

NewFile create_dos_file(const std::string& dir, const std::string& name, const std::string& bytes) {
  const Fd at(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return at.fd < 0 ? NewFile::failed : create_dos_file_at(at.fd, name, bytes);
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace vormix::frontend
