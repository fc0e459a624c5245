/*
 * Numbers the UTC days and months games are filed under, and picks the kind of store from the form
 * of an address.
 */
#include "board/store.h"

#include <ctime>

namespace vormix::board {

// Rounds down before 1970 too: -1 gives (-1 - 86399) / 86400 = -1, where plain division would give
// day 0.
int64_t utc_day(int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; }

int64_t utc_month(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return (int64_t{tm.tm_year} + 1900) * 12 + tm.tm_mon;
}

std::unique_ptr<Store> open_store(const std::string& address, std::string& error) {
  if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
    return open_postgres_store(address, error);
  if (address.rfind("sqlite:", 0) == 0) return open_sqlite_store(address.substr(7), error);
  if (address.find("://") != std::string::npos) {
    error = "unknown kind of database address (use postgresql://..., sqlite:PATH or a file path)";
    return nullptr;
  }
  return open_sqlite_store(address, error);
}

}  // namespace vormix::board
