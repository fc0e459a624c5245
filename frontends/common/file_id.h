// What a host file is, apart from the names it is reached by: the device and the file on it.
#pragma once
#include <cstdint>
#include <string>

namespace vormix::frontend {

struct FileId {
  uint64_t device = 0;
  uint64_t file = 0;
  std::string new_name;  // a file not there yet: its directory's id, and this name in it
  bool known = false;
  bool operator==(const FileId&) const = default;
};

}  // namespace vormix::frontend
