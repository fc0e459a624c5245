// The schema's versions, in order, as each database writes them. Both stores have the same
// versions with the same names; a database records the versions applied in schema_migrations.
#pragma once
#include <span>

namespace vormix::board {

struct Migration {
  int version;
  const char* name;
  const char* sql;  // one or more statements
};

std::span<const Migration> sqlite_migrations();
std::span<const Migration> postgres_migrations();

}  // namespace vormix::board
