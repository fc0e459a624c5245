// What only the POSIX host layer has: the two ways open_dos_file resolves a path, a write that
// goes on until every byte is out, and a descriptor closed at the end of its scope.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/dos_open.h"

namespace vormix::frontend {

// A file descriptor, closed at the end of its scope unless released.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// On: the walk of one name at a time even where openat2 is there, so that tests see both.
void dos_open_walk_only(bool on);

// open_dos_file and create_dos_file in the directory open as `dir`. A failure leaves the reason
// in errno.
int open_dos_fd_at(int dir, const std::vector<std::string>& names, bool write);
std::FILE* open_dos_file_at(int dir, const std::vector<std::string>& names, bool write);
NewFile create_dos_file_at(int dir, const std::string& name, const std::string& bytes);

// Writes all of `bytes` to `fd`, again after an interruption; false on an error or a full disk.
bool write_all(int fd, const std::string& bytes);

}  // namespace vormix::frontend
