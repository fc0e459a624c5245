// Where the player's VORMIX.EXE lives on the host.
#pragma once
#include <string>

#include "common/dos_drive.h"

namespace vormix::frontend {

// The user data directory: $XDG_DATA_HOME/vormix-man or ~/.local/share/vormix-man; on Windows
// %LOCALAPPDATA%\vormix-man.
std::string default_data_directory();

// Makes `dir` (and its parents), holds it as the drive `d`, and makes a fresh VORMIX.EXE in it
// when there is none. Returns false with a reason when that cannot be done; an entry already
// named VORMIX.EXE is never touched.
bool prepare_data_directory(DosDrive& d, const std::string& dir, std::string& error);

// The bytes of a fresh VORMIX.EXE: a minimal DOS program whose header declares a load image two
// bytes shorter than the file, then the high-score word.
std::string fresh_program_file(int16_t high_score);

}  // namespace vormix::frontend
