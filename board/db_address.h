// The --db address as it may be shown: a PostgreSQL URL's password never reaches a log.
#pragma once
#include <string>
#include <string_view>

namespace vormix::board {

// The SQLite file used when no --db is given: board.sqlite in the user's data directory.
std::string default_database();
// The address with any password (user:PASSWORD@ or password=...) replaced by "***".
std::string redact_address(std::string_view address);
// `text` with every appearance of the address's password replaced by "***".
std::string without_password(std::string text, std::string_view address);
std::string first_line(std::string_view text);

}  // namespace vormix::board
