// The host side of drive C:: how a file of the DOS directory is opened and how a new one is put
// there. Every DOS file the game, the recorder or the first run touches goes through these, so
// the rules cannot differ between them. One implementation per host system (dos_open_posix.cpp,
// dos_open_windows.cpp).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace vormix::frontend {

// Opens the regular file that `names` lead to inside `root`, each name matched exactly if it is
// there, else the first in name order of those differing only in letter case. The path is
// resolved in one step that no change to the directory meanwhile can lead outside `root`; links
// inside it are followed. Never blocks (a FIFO or device is refused, not waited on), never
// creates or truncates. With `write`: for reading and writing, and null for a file without its
// owner's write permission (the DOS read-only attribute). Null too for a name holding '/' or
// '\0', or being "." or "..".
std::FILE* open_dos_file(const std::string& root, const std::vector<std::string>& names, bool write);

enum class NewFile { made, exists, failed };

// Puts a file `name` holding `bytes` into the directory `dir` in one step, written beside it
// first so that no half-written file is ever seen under that name. Whatever entry is already
// there under that name (a file, a link, a directory) is left as it is: `exists`.
NewFile create_dos_file(const std::string& dir, const std::string& name, const std::string& bytes);

// Drive C: of `dos` becomes the host directory `root`, looked up by its path at every open. A
// run holds its directory open instead: attach_dos_drive (dos_drive.h).
inline void attach_dos_directory(platform::DosFiles& dos, const std::string& root) {
  dos.root = root;
  dos.open_host = [](void*, const std::string& at, const std::vector<std::string>& names, bool write) {
    return open_dos_file(at, names, write);
  };
  dos.close_host = nullptr;
  dos.host_drive = nullptr;
}

}  // namespace vormix::frontend
