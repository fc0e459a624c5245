// DOS file calls on drive C:, which is one host directory (the DOS directory). Nothing outside
// that directory can be named. The DOS names of a path are checked here; finding and opening them
// in the host directory is the frontend's, through `open_host`.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/digest.h"

namespace vormix::platform {

inline constexpr int DOS_MAX_HANDLES = 8;

// A file of the root of C: kept in memory, for a host directory that cannot hold it: it is
// found before the host directory is looked at, and its changes last as long as the machine.
struct MemoryFile {
  std::string name;  // empty: there is none
  std::vector<uint8_t> bytes;
};

// Opens the regular file that `names` (checked DOS names, from the root down) lead to inside the
// host directory `root`, matching them without regard to letter case; for reading and writing
// when `write` is set, else for reading. Null when there is none, when it is not a regular file,
// when the path would leave `root`, or when `write` is asked of a file DOS would call read-only.
// `drive` is DosFiles::host_drive, the host's own state of the drive.
using HostOpen = std::FILE* (*)(void* drive, const std::string& root, const std::vector<std::string>& names,
                                bool write);
// Closes a file that open_host gave, settling what the host keeps of its writes; false where DOS
// would report the close failed.
using HostClose = bool (*)(void* drive, std::FILE* file);

struct DosFiles {
  std::string root;               // host directory that is C:\ ; empty: no drive at all
  HostOpen open_host = nullptr;   // null: no drive at all
  HostClose close_host = nullptr;  // null: std::fclose
  void* host_drive = nullptr;
  uint8_t current_drive = 2;      // 0 = A:, 2 = C:
  std::string current_directory;  // DOS form without drive and leading backslash; "" = root
  MemoryFile memory_file;
  std::array<std::FILE*, DOS_MAX_HANDLES> handles{};  // handle 5 + i is handles[i]
  std::array<uint8_t, DOS_MAX_HANDLES> access{};       // the open's access mode: 0 read, 1 write, 2 both
  std::array<bool, DOS_MAX_HANDLES> in_memory{};       // the handle is on memory_file
  std::array<uint32_t, DOS_MAX_HANDLES> memory_position{};
  uint32_t writes = 0;  // writes that stored every byte asked: what the frontend tells of a run
  // The handle, length and bytes of every write that stored every byte asked, on a host file or
  // in memory alike.
  uint64_t written_digest = DIGEST_START;
};

// Each returns false where DOS would set the carry flag. Paths are C:\NAME, \NAME or a bare
// NAME relative to the current directory, in components separated by backslashes; names match host
// files without regard to letter case. Open never creates or truncates a file.
bool dos_get_current_drive(DosFiles& dos, uint8_t& drive);                    // 19h
bool dos_get_current_directory(DosFiles& dos, char* buffer64);                // 47h, DL=0
bool dos_open(DosFiles& dos, const char* path, uint8_t access, uint16_t& handle);  // 3Dh
bool dos_seek(DosFiles& dos, uint16_t handle, uint8_t method, int32_t offset, uint32_t& position);  // 42h
bool dos_read(DosFiles& dos, uint16_t handle, void* buffer, uint16_t count, uint16_t& done);   // 3Fh
bool dos_write(DosFiles& dos, uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);  // 40h
bool dos_close(DosFiles& dos, uint16_t handle);                               // 3Eh

// Whether two names are one DOS name: equal but for the case of ASCII letters.
bool dos_same_name(const std::string& a, const std::string& b);
void dos_close_all(DosFiles& dos);

}  // namespace vormix::platform
