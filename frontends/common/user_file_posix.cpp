#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/user_file.h"

namespace vormix::frontend {
namespace {

std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

std::string too_large(size_t limit) { return "larger than " + std::to_string(limit / 1024) + " KB"; }

}  // namespace

UserFileRead read_user_file(const std::string& path, size_t limit, std::string& text, std::string& why,
                            UserFileInfo* info) {
  text.clear();
  // Looked at before it is opened, so that a device is never opened at all.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return errno == ENOENT ? UserFileRead::missing : UserFileRead::refused;
  }
  if (!S_ISREG(st.st_mode)) {
    why = not_regular(st.st_mode);
    return UserFileRead::refused;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return errno == ENOENT ? UserFileRead::missing : UserFileRead::refused;
  }
  // What was opened is what counts: the name may have been given to something else meanwhile.
  UserFileRead outcome = UserFileRead::ok;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    outcome = UserFileRead::refused;
  } else if (!S_ISREG(st.st_mode)) {
    why = not_regular(st.st_mode);
    outcome = UserFileRead::refused;
  } else if (static_cast<uintmax_t>(st.st_size) > limit) {
    why = too_large(limit);
    outcome = UserFileRead::refused;
  }
  // One byte past the limit tells a file that grew (or a size the system does not know) apart.
  char buffer[16384];
  while (outcome == UserFileRead::ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      outcome = UserFileRead::refused;
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(n) > limit) {
      why = too_large(limit);
      outcome = UserFileRead::refused;
    } else {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (outcome != UserFileRead::ok) {
    text.clear();
    return outcome;
  }
  if (info != nullptr) {
    info->owned = st.st_uid == ::geteuid();
    info->writable = (st.st_mode & S_IWUSR) != 0;
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
  }
  return UserFileRead::ok;
}

}  // namespace vormix::frontend
