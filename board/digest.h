// SHA-256 of a text, as 64 lowercase hex digits.
#pragma once
#include <string>
#include <string_view>

namespace vormix::board {

std::string sha256_hex(std::string_view bytes);

}  // namespace vormix::board
