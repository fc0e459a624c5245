// The run's DOS directory on a POSIX host: a descriptor, every file opened beneath it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/dos_drive.h"
#include "common/dos_open_posix.h"

namespace vormix::frontend::drive_host {
namespace {

// Must be at least 2, since the score word in the last two bytes is what last_word reads back from
// a copy.
constexpr off_t COPIED_TAIL = 4096;  // of a copy: the rest reads as zeros

// Reading at an offset leaves the position of the stream that owns `fd` alone. Fewer than `n`
// bytes counts as failure.
bool read_at(int fd, void* bytes, size_t n, off_t at) {
  ssize_t got = 0;
  do got = ::pread(fd, bytes, n, at);
  while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(n);
}

bool write_at(int fd, const void* bytes, size_t n, off_t at) {
  ssize_t put = 0;
  do put = ::pwrite(fd, bytes, n, at);
  while (put < 0 && errno == EINTR);
  // A short write sets no errno of its own, so one is supplied for the callers that turn errno
  // into a message.
  if (put >= 0 && put != static_cast<ssize_t>(n)) errno = ENOSPC;
  return put == static_cast<ssize_t>(n);
}

}  // namespace

// The descriptor stays with the directory itself, so renaming it during the run changes nothing. A
// failure returns -1, the value DosDrive takes as "nothing held".
intptr_t hold(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) why = std::strerror(errno);
  return fd;
}

void release(intptr_t handle) { ::close(static_cast<int>(handle)); }

std::FILE* open(intptr_t dir, const std::string&, const std::vector<std::string>& names, bool write) {
  return open_dos_file_at(static_cast<int>(dir), names, write);
}

// Device and inode together identify the file whatever name led to it. An empty FileId means not
// known.
FileId id_of(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), "", true};
}

std::FILE* copy_of(std::FILE* file) {
  const int from = ::fileno(file);
  struct stat st {};
  if (::fstat(from, &st) != 0) return nullptr;
  std::FILE* copy = std::tmpfile();
  if (copy == nullptr) return nullptr;
  const int to = ::fileno(copy);
  // A file of 39 bytes is copied whole from offset 0; one of 10000 bytes only from offset 5904 on.
  const off_t tail = std::min<off_t>(st.st_size, COPIED_TAIL);
  std::string bytes(static_cast<size_t>(tail), '\0');
  // The length is set first, so that the tail lands at the same offset as in the source.
  if (::ftruncate(to, st.st_size) != 0 || !read_at(from, bytes.data(), bytes.size(), st.st_size - tail) ||
      !write_at(to, bytes.data(), bytes.size(), st.st_size - tail)) {
    std::fclose(copy);
    return nullptr;
  }
  return copy;
}

Raise raise_word(intptr_t dir, const std::string&, const std::vector<std::string>& names, int16_t word, int16_t& found,
                 std::string& why) {
  const Fd fd(open_dos_fd_at(static_cast<int>(dir), names, true));
  if (fd.fd < 0) {
    why = std::strerror(errno);
    return Raise::failed;
  }
  int locked = 0;
  // Waits while another run holds the lock. Size and word are read only after it, so no other run
  // taking this lock can change the word between comparison and write.
  do locked = ::flock(fd.fd, LOCK_EX);
  while (locked != 0 && errno == EINTR);
  struct stat st {};
  uint8_t bytes[2] = {};
  if (locked != 0 || ::fstat(fd.fd, &st) != 0 || st.st_size < 2 || !read_at(fd.fd, bytes, 2, st.st_size - 2)) {
    why = locked != 0 || st.st_size >= 2 ? std::strerror(errno) : "it has become too short";
    return Raise::failed;
  }
  found = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  // An equal word is not written either; settle compares `found` with its word and still counts it
  // as kept.
  if (word <= found) return Raise::not_higher;
  const uint16_t value = static_cast<uint16_t>(word);
  const uint8_t out[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  // Low byte first: 300 is 0x012C and goes out as 2C 01. The sync comes before `written` is
  // reported and before the lock is dropped.
  if (!write_at(fd.fd, out, 2, st.st_size - 2) || ::fdatasync(fd.fd) != 0) {
    why = std::strerror(errno);
    return Raise::failed;
  }
  return Raise::written;  // the lock goes with the descriptor
}

NewFile create(intptr_t dir, const std::string&, const std::string& name, const std::string& bytes, std::string& why) {
  const NewFile made = create_dos_file_at(static_cast<int>(dir), name, bytes);
  // `why` is set for a failure only, not for `exists`.
  if (made == NewFile::failed) why = std::strerror(errno);
  return made;
}

}  // namespace vormix::frontend::drive_host
