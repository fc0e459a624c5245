// What only the POSIX host layer has: the two ways open_dos_file resolves a path, and a write
// that goes on until every byte is out.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "common/dos_open.h"

namespace vormix::frontend {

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
