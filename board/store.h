// Where the board keeps its games: one interface, a SQLite file or a PostgreSQL database.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vormix::board {

struct NewGame {
  std::string digest;
  std::string name;
  int score = 0, level = 0, players = 0;
  uint64_t periods = 0;
  uint16_t seed = 0;
  std::string final_hash;
  int64_t submitted_at = 0;  // seconds since 1970, UTC
  std::string replay;
};

struct GameRow {
  int64_t id = 0;
  std::string name;
  int score = 0, level = 0, players = 0;
  uint64_t periods = 0;
  uint16_t seed = 0;
  std::string final_hash;
  int64_t submitted_at = 0;
};

enum class Period { today, month, all };

struct Inserted {
  int64_t id = 0;
  bool created = false;  // false: the same game was already stored
};

// The database cannot be reached or refused the work; the request may be sent again.
struct StoreUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;
  // Stores the game in one transaction unless a game of the same digest is there.
  virtual Inserted insert(const NewGame& game) = 0;
  // The best `limit` games, best score first (the earlier game first on a tie), of the UTC day
  // or month of `now`, or of all time.
  virtual std::vector<GameRow> best(Period period, int64_t now, int limit) = 0;
  virtual std::optional<GameRow> game(int64_t id) = 0;
  virtual std::optional<std::string> replay(int64_t id) = 0;
  virtual int64_t count() = 0;
  virtual int schema_version() = 0;
};

// The day and month numbers a game is filed under: days since 1970 and year * 12 + month - 1.
int64_t utc_day(int64_t seconds);
int64_t utc_month(int64_t seconds);

// Opens (creating and migrating when needed) the store a --db address names: a
// postgresql:// or postgres:// URL, sqlite:PATH, or a file path. Null with one line in `error`.
std::unique_ptr<Store> open_store(const std::string& address, std::string& error);
std::unique_ptr<Store> open_sqlite_store(const std::string& path, std::string& error);
std::unique_ptr<Store> open_postgres_store(const std::string& url, std::string& error);

}  // namespace vormix::board
