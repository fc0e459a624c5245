// Names Windows cannot keep as given: a trailing dot or space, which it drops (so "both." would
// mean the folder "both"), and the names of its devices (CON, NUL, COM1, ... with or without an
// extension), which open a device instead of a file. Plain string work, so that every host can
// test it; only the Windows program refuses such names.
#pragma once
#include <string>

namespace vormix::frontend {

// Whether some part of `path` is such a name; `why` then says which and what is wrong, in a
// few words.
bool windows_refuses_name(const std::string& path, std::string& why);

}  // namespace vormix::frontend
