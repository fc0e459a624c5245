// The store in one SQLite file: write-ahead logging, so readers go on while a game is stored.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "board/connection_pool.h"
#include "board/migrations.h"
#include "board/store.h"

namespace vormix::board {
namespace {

// Finalises its statement on leaving scope, also when a step throws; finalising null does nothing.
struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

// Owns the handle from before the open call, as SQLite may hand one back even when opening fails,
// and it must still be closed.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

// Reads the message while the handle is still open; a null handle means SQLite could not allocate
// one.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw StoreUnavailable("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw StoreUnavailable("sqlite: " + text);
  }
}

// A prepared statement with its values bound in order: integers and texts.
class Query {
 public:
  // SQLite keeps its own copy of the statement's text, so the c_str() of a temporary string may be
  // passed.
  Query(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_.s, nullptr) != SQLITE_OK) fail(db, "prepare");
  }
  Query& bind(int64_t v) {
    // Parameters count from 1, hence the increment first; the columns in integer() and text()
    // count from 0.
    sqlite3_bind_int64(st_.s, ++at_, v);
    return *this;
  }
  Query& bind(const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as std::string(m.name) may
    // be bound.
    sqlite3_bind_text(st_.s, ++at_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True means a row is ready, false that the statement is finished; other results, a lock still
  // held after the busy timeout among them, throw.
  bool step() {
    const int rc = sqlite3_step(st_.s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  int64_t integer(int column) const { return sqlite3_column_int64(st_.s, column); }
  std::string text(int column) const {
    // The text must be fetched before its length, since that call may convert the value and change
    // the byte count. NULL reads as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_.s, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_.s, column))) : std::string();
  }

 private:
  sqlite3* db_;
  Statement st_;
  int at_ = 0;
};

// The order row_of relies on, columns 0 to 8.
constexpr const char* ROW_COLUMNS = "id, name, score, level, players, periods, seed, final_hash, submitted_at";

GameRow row_of(const Query& q) {
  GameRow r;
  r.id = q.integer(0);
  r.name = q.text(1);
  r.score = static_cast<int>(q.integer(2));
  r.level = static_cast<int>(q.integer(3));
  r.players = static_cast<int>(q.integer(4));
  r.periods = static_cast<uint64_t>(q.integer(5));
  r.seed = static_cast<uint16_t>(q.integer(6));
  r.final_hash = q.text(7);
  r.submitted_at = q.integer(8);
  return r;
}

std::unique_ptr<Connection> connect(const std::string& path) {
  auto c = std::make_unique<Connection>();
  // NOMUTEX leaves out SQLite's locking of the connection, so only one thread may use it at a
  // time; the store's methods borrow one for each call.
  if (sqlite3_open_v2(path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    fail(c->db, "cannot open " + path);
  sqlite3_busy_timeout(c->db, 5000);
  // WAL mode is kept in the file, but the other two settings belong to a connection and must be
  // made on each.
  exec(c->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  return c;
}

int applied_version(sqlite3* db) {
  Query q(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

void migrate(sqlite3* db) {
  // Takes the write lock before the version is read. With a plain BEGIN, two servers starting
  // together could read the same version and both try to apply the next.
  exec(db, "BEGIN IMMEDIATE");
  try {
    exec(db,
         "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL,"
         " applied_at INTEGER NOT NULL)");
    const int have = applied_version(db);
    const auto all = sqlite_migrations();
    if (have > all.back().version)
      throw StoreUnavailable("the database's schema is version " + std::to_string(have) +
                             ", newer than this server's " + std::to_string(all.back().version));
    for (const Migration& m : all) {
      if (m.version <= have) continue;
      exec(db, m.sql);
      Query(db, "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, strftime('%s','now'))")
          .bind(m.version)
          .bind(std::string(m.name))
          .step();
    }
    exec(db, "COMMIT");
  } catch (...) {
    // Called directly, since exec could throw and replace the error being reported.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) : pool_(16, [path] { return connect(path); }) {}

  Inserted insert(const NewGame& g) override {
    // Declared before the query, so the statement is finalised before the loan of the connection
    // ends.
    auto c = pool_.borrow();
    Query q(c->db,
            "INSERT INTO games (digest, name, score, level, players, periods, seed, final_hash, submitted_at, day, month,"
            " replay) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (digest) DO NOTHING RETURNING id");
    q.bind(g.digest).bind(g.name).bind(g.score).bind(g.level).bind(g.players).bind(static_cast<int64_t>(g.periods));
    q.bind(int64_t{g.seed}).bind(g.final_hash).bind(g.submitted_at).bind(utc_day(g.submitted_at));
    q.bind(utc_month(g.submitted_at)).bind(g.replay);
    if (q.step()) {
      const int64_t id = q.integer(0);
      // Runs the statement to its end, where it commits; a failure to commit throws instead of
      // reporting the game as stored. The id is read first because stepping on invalidates the
      // row.
      q.step();
      return {id, true};
    }
    Query existing(c->db, "SELECT id FROM games WHERE digest = ?");
    existing.bind(g.digest);
    if (!existing.step()) throw StoreUnavailable("sqlite: a stored game vanished");
    return {existing.integer(0), false};
  }

  std::vector<GameRow> best(Period period, int64_t now, int limit) override {
    auto c = pool_.borrow();
    const std::string tail = " ORDER BY score DESC, id LIMIT ?";
    const std::string select = std::string("SELECT ") + ROW_COLUMNS + " FROM games";
    std::vector<GameRow> rows;
    auto read = [&](Query& q) {
      while (q.step()) rows.push_back(row_of(q));
    };
    if (period == Period::all) {
      Query q(c->db, (select + tail).c_str());
      q.bind(limit);
      read(q);
    } else {
      const bool day = period == Period::today;
      Query q(c->db, (select + (day ? " WHERE day = ?" : " WHERE month = ?") + tail).c_str());
      // Bound in the order of the placeholders: the day or month first, then the limit.
      q.bind(day ? utc_day(now) : utc_month(now)).bind(limit);
      read(q);
    }
    return rows;
  }

  std::optional<GameRow> game(int64_t id) override {
    auto c = pool_.borrow();
    Query q(c->db, (std::string("SELECT ") + ROW_COLUMNS + " FROM games WHERE id = ?").c_str());
    q.bind(id);
    if (!q.step()) return std::nullopt;
    return row_of(q);
  }

  std::optional<std::string> replay(int64_t id) override {
    auto c = pool_.borrow();
    Query q(c->db, "SELECT replay FROM games WHERE id = ?");
    q.bind(id);
    if (!q.step()) return std::nullopt;
    return q.text(0);
  }

  int64_t count() override {
    auto c = pool_.borrow();
    Query q(c->db, "SELECT COUNT(*) FROM games");
    return q.step() ? q.integer(0) : 0;
  }

  int schema_version() override {
    auto c = pool_.borrow();
    return applied_version(c->db);
  }

 private:
  ConnectionPool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, std::string& error) {
  try {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // An error in making the directory is not reported from here: opening the file then fails and
    // gives the reason. A bare file name has an empty parent and needs no directory.
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    auto c = connect(path);
    migrate(c->db);
    return std::make_unique<SqliteStore>(path);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace vormix::board
