// The run's DOS directory, held open from the start of a run to its end: every file the game, the
// recorder or F12 opens in it is found in that one directory, whatever is renamed meanwhile.
//
// VORMIX.EXE is shared with any other run on the same directory. The game writes its word into a
// private copy of the file; as the game closes it, the host puts the word into VORMIX.EXE under an
// advisory lock, and only when it is higher than the word the file holds at that moment. A run
// that made no new best so leaves the file alone, and a run that ends later with a lower best
// cannot undo a higher one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/dos_open.h"
#include "common/file_id.h"
#include "platform/dos_files.h"

namespace vormix::frontend {

struct DosDrive {
  std::string path;      // as given, for messages
  intptr_t handle = -1;  // the held directory: a descriptor, or a HANDLE on Windows
  // The closing notice's words on the best score: told so when a new best is lost.
  std::string* notice = nullptr;
  // What became of the word the game wrote into VORMIX.EXE: the word the file holds for it, or
  // why a new best did not get there.
  std::optional<int16_t> kept;
  std::string lost;
  // The game's open write of VORMIX.EXE: its copy (the machine's handle, closed through the
  // drive), the names it was found by, the word it held.
  std::FILE* copy = nullptr;
  std::vector<std::string> names;
  int16_t word_found = 0;

  DosDrive() = default;
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;
  ~DosDrive();
};

// Opens the directory `path` for the run. False with the reason (strerror) in `why`.
bool open_dos_drive(DosDrive& d, const std::string& path, std::string& why);
// Drive C: of `dos` becomes the drive's directory. `d` must outlive the machine's use of it.
void attach_dos_drive(platform::DosFiles& dos, DosDrive& d);
// A new file `name` holding `bytes` in the drive's directory, as create_dos_file puts it there;
// `why` says why not when it fails.
NewFile create_in_drive(DosDrive& d, const std::string& name, const std::string& bytes, std::string& why);
// What VORMIX.EXE of the drive is, in any letter case (not known when there is none).
FileId program_file_id(DosDrive& d);

// The host's side of the above, one implementation per host system (dos_drive_posix.cpp,
// dos_drive_windows.cpp).
namespace drive_host {
intptr_t hold(const std::string& path, std::string& why);
void release(intptr_t handle);
std::FILE* open(intptr_t dir, const std::string& path, const std::vector<std::string>& names, bool write);
FileId id_of(std::FILE* file);
// A private copy of `file`, as long and ending in the same bytes (what lies before its end may
// read as zeros); null when none can be made.
std::FILE* copy_of(std::FILE* file);
enum class Raise { written, not_higher, failed };
// Under an exclusive advisory lock of the file `names` lead to: its last two bytes read as a
// word, and `word` written over them when it is higher. `found` the word it held.
Raise raise_word(intptr_t dir, const std::string& path, const std::vector<std::string>& names, int16_t word,
                 int16_t& found, std::string& why);
NewFile create(intptr_t dir, const std::string& path, const std::string& name, const std::string& bytes,
               std::string& why);
}  // namespace drive_host

}  // namespace vormix::frontend
