// What only the POSIX open_dos_file has: its two ways of resolving a path.
#pragma once

namespace vormix::frontend {

// On: the walk of one name at a time even where openat2 is there, so that tests see both.
void dos_open_walk_only(bool on);

}  // namespace vormix::frontend
