// A player's name on the board: 1 to 16 printable ASCII characters, spaces trimmed at both ends
// and runs of spaces inside made one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vormix::board {

inline constexpr size_t NAME_MAX_CHARACTERS = 16;

// The name as stored, or nothing with the reason in `error`.
std::optional<std::string> normalise_name(std::string_view given, std::string& error);

}  // namespace vormix::board
