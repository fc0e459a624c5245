// What only the Windows host layer has: a directory's path in the form the wide-character calls
// take whole, and a directory held so that it cannot be renamed or deleted.
#pragma once
#include <windows.h>

#include <string>

namespace vormix::frontend {

// `dir` absolute with the \\?\ prefix; empty when it cannot be made.
std::wstring dos_long_path(const std::string& dir);
// The directory at `path` held open without delete sharing; INVALID_HANDLE_VALUE for anything
// else, a reparse point included.
HANDLE dos_hold_directory(const std::wstring& path);

}  // namespace vormix::frontend
