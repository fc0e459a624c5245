// What only the POSIX host layer has: the two ways open_dos_file resolves a path, and a write
// that goes on until every byte is out.
#pragma once
#include <string>

namespace vormix::frontend {

// On: the walk of one name at a time even where openat2 is there, so that tests see both.
void dos_open_walk_only(bool on);

// Writes all of `bytes` to `fd`, again after an interruption; false on an error or a full disk.
bool write_all(int fd, const std::string& bytes);

}  // namespace vormix::frontend
