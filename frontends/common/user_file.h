// A file the user names (the settings file, --config FILE, ...) read the careful way: opened
// without blocking, so that a FIFO or a device never holds the program up; regular files only;
// read whole up to a limit, so that /dev/zero or a huge file never eats the memory. What stops
// it is said in a few words fit to follow "PATH: " in a one-line message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vormix::frontend {

enum class UserFileRead {
  ok,       // `text` holds the whole file
  missing,  // no such file (nor a link to one); `why` says so
  refused,  // anything else: not a regular file, larger than the limit, unreadable; `why` says which
};

// What the system says of a file that was read; on Windows `owned` is always true.
struct UserFileInfo {
  bool owned = false;     // its owner is the user running the program
  bool writable = false;  // its permissions let its owner write it
  uint64_t device = 0, inode = 0;
};

UserFileRead read_user_file(const std::string& path, size_t limit, std::string& text, std::string& why,
                            UserFileInfo* info = nullptr);

}  // namespace vormix::frontend
