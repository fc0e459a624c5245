/*
 * Holds the SQL that creates the games table and its indexes, once for SQLite and once for
 * PostgreSQL, and hands each list out as a span over a static array. The two tables have the same
 * columns, so a change to one needs its counterpart in the other.
 */
#include "board/migrations.h"

namespace vormix::board {
namespace {

// The board's three readings (today, this month, all time) are each one index range, best
// score first.
constexpr Migration SQLITE[] = {
    {1, "games",
     "CREATE TABLE games ("
     " id INTEGER PRIMARY KEY,"
     " digest TEXT NOT NULL UNIQUE,"
     " name TEXT NOT NULL,"
     " score INTEGER NOT NULL,"
     " level INTEGER NOT NULL,"
     " players INTEGER NOT NULL,"
     " periods INTEGER NOT NULL,"
     " seed INTEGER NOT NULL,"
     " final_hash TEXT NOT NULL,"
     " submitted_at INTEGER NOT NULL,"
     " day INTEGER NOT NULL,"
     " month INTEGER NOT NULL,"
     " replay TEXT NOT NULL);"
     "CREATE INDEX games_best ON games (score DESC, id);"
     "CREATE INDEX games_day ON games (day, score DESC, id);"
     "CREATE INDEX games_month ON games (month, score DESC, id);"},
};

// INTEGER is 32 bits in PostgreSQL but up to 64 in SQLite, so the periods, times, days and months
// are BIGINT here. In both tables the unique digest makes the database refuse a second row with
// the same one.
constexpr Migration POSTGRES[] = {
    {1, "games",
     "CREATE TABLE games ("
     " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
     " digest TEXT NOT NULL UNIQUE,"
     " name TEXT NOT NULL,"
     " score INTEGER NOT NULL,"
     " level INTEGER NOT NULL,"
     " players INTEGER NOT NULL,"
     " periods BIGINT NOT NULL,"
     " seed INTEGER NOT NULL,"
     " final_hash TEXT NOT NULL,"
     " submitted_at BIGINT NOT NULL,"
     " day BIGINT NOT NULL,"
     " month BIGINT NOT NULL,"
     " replay TEXT NOT NULL);"
     "CREATE INDEX games_best ON games (score DESC, id);"
     "CREATE INDEX games_day ON games (day, score DESC, id);"
     "CREATE INDEX games_month ON games (month, score DESC, id);"},
};

}  // namespace

std::span<const Migration> sqlite_migrations() { return SQLITE; }
std::span<const Migration> postgres_migrations() { return POSTGRES; }

}  // namespace vormix::board
