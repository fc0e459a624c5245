// The best score in the last two bytes of VORMIX.EXE.
#pragma once
#include "program.h"

namespace vormix {

inline constexpr char program_file_name[10] = {'V', 'O', 'R', 'M', 'I', 'X', '.', 'E', 'X', 'E'};

void read_high_score(Program& p);
void write_high_score(Program& p);

}  // namespace vormix
