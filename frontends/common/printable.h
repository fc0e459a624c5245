// Text from a file or the command line made safe to put in a message: a byte that could move
// the terminal's cursor, retitle or clear it (control characters, DEL, C1 controls, bytes that
// are not UTF-8) is shown as \xNN; everything else, UTF-8 and Windows paths' backslashes
// included, is kept as it is.
#pragma once
#include <string>
#include <string_view>

namespace vormix::frontend {

std::string printable(std::string_view text);

}  // namespace vormix::frontend
