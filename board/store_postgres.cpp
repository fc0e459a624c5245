// The store in a PostgreSQL database, shared by any number of board servers: each request is
// one transaction, so a game is either committed whole or not there.
#include <pqxx/pqxx>

#include <memory>
#include <type_traits>
#include <string>

#include "board/connection_pool.h"
#include "board/db_address.h"
#include "board/migrations.h"
#include "board/store.h"

namespace vormix::board {
namespace {

// Held for the length of a migration, so that servers starting together migrate one at a time.
constexpr int64_t MIGRATION_LOCK = 0x766f726d6978;

// row_of reads these by position, 0 to 8, so the two must change together.
constexpr const char* ROW_COLUMNS = "id, name, score, level, players, periods, seed, final_hash, submitted_at";

GameRow row_of(const pqxx::row& r) {
  GameRow g;
  g.id = r[0].as<int64_t>();
  g.name = r[1].as<std::string>();
  g.score = r[2].as<int>();
  g.level = r[3].as<int>();
  g.players = r[4].as<int>();
  // insert writes the count as a signed integer; the cast back restores the full 64-bit value.
  g.periods = static_cast<uint64_t>(r[5].as<int64_t>());
  g.seed = static_cast<uint16_t>(r[6].as<int>());
  g.final_hash = r[7].as<std::string>();
  g.submitted_at = r[8].as<int64_t>();
  return g;
}

// Prepared statements belong to one session, so each new connection prepares the whole set under
// the names the store's methods use. The tables must exist by then, which is why
// open_postgres_store migrates on a plain connection first.
std::unique_ptr<pqxx::connection> connect(const std::string& url) {
  auto c = std::make_unique<pqxx::connection>(url);
  const std::string select = std::string("SELECT ") + ROW_COLUMNS + " FROM games";
  // Ends in a bare `$` for the lines below to number the limit: $1 in best_all, $2 where the day
  // or month is $1.
  const std::string tail = " ORDER BY score DESC, id LIMIT $";
  // For a digest already stored this returns no row, which is how insert tells a repeat.
  c->prepare("insert",
             "INSERT INTO games (digest, name, score, level, players, periods, seed, final_hash, submitted_at, day,"
             " month, replay) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
             " ON CONFLICT (digest) DO NOTHING RETURNING id");
  c->prepare("by_digest", "SELECT id FROM games WHERE digest = $1");
  c->prepare("best_all", select + tail + "1");
  c->prepare("best_day", select + " WHERE day = $1" + tail + "2");
  c->prepare("best_month", select + " WHERE month = $1" + tail + "2");
  c->prepare("game", select + " WHERE id = $1");
  c->prepare("replay", "SELECT replay FROM games WHERE id = $1");
  c->prepare("count", "SELECT COUNT(*) FROM games");
  c->prepare("version", "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return c;
}

// Works in one transaction: a failure before the commit undoes the schema changes and the version
// rows together. The lock is taken before the version is read, so a server that waited for it sees
// what the first one applied; it is freed when the transaction ends.
void migrate(pqxx::connection& c) {
  pqxx::work w(c);
  w.exec_params("SELECT pg_advisory_xact_lock($1)", MIGRATION_LOCK);
  w.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL,"
      " applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
  const int have = w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int>();
  // The list must not be empty and must rise by version. With version 1 recorded and a list of 1
  // to 3, 2 and 3 are applied in that order.
  const auto all = postgres_migrations();
  if (have > all.back().version)
    throw StoreUnavailable("the database's schema is version " + std::to_string(have) + ", newer than this server's " +
                           std::to_string(all.back().version));
  for (const Migration& m : all) {
    if (m.version <= have) continue;
    // Run without parameters, since a migration may hold several statements and PostgreSQL takes
    // only one in a parameterised call.
    w.exec(m.sql);
    w.exec_params("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)", m.version, std::string(m.name));
  }
  w.commit();
}

class PostgresStore final : public Store {
 public:
  // The factory copies the address, as the caller's string may be gone when a later connection is
  // made.
  explicit PostgresStore(const std::string& url) : url_(url), pool_(16, [url] { return connect(url); }) {}

  Inserted insert(const NewGame& g) override {
    return run([&](pqxx::connection& c) {
      pqxx::work w(c);
      const pqxx::result r = w.exec_prepared("insert", g.digest, g.name, g.score, g.level, g.players,
                                             static_cast<int64_t>(g.periods), int{g.seed}, g.final_hash, g.submitted_at,
                                             utc_day(g.submitted_at), utc_month(g.submitted_at), g.replay);
      Inserted out;
      if (!r.empty()) {
        out = {r[0][0].as<int64_t>(), true};
      } else {
        // Under the default read committed isolation a new statement sees the row that caused the
        // conflict, even if another server committed it after this transaction began.
        const pqxx::result e = w.exec_prepared("by_digest", g.digest);
        if (e.empty()) throw StoreUnavailable("postgres: a stored game vanished");
        out = {e[0][0].as<int64_t>(), false};
      }
      w.commit();
      return out;
    });
  }

  std::vector<GameRow> best(Period period, int64_t now, int limit) override {
    return run([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      const pqxx::result r = period == Period::all     ? t.exec_prepared("best_all", limit)
                             : period == Period::today ? t.exec_prepared("best_day", utc_day(now), limit)
                                                       : t.exec_prepared("best_month", utc_month(now), limit);
      std::vector<GameRow> rows;
      rows.reserve(r.size());
      for (const pqxx::row& row : r) rows.push_back(row_of(row));
      return rows;
    });
  }

  std::optional<GameRow> game(int64_t id) override {
    return run([&](pqxx::connection& c) -> std::optional<GameRow> {
      pqxx::read_transaction t(c);
      const pqxx::result r = t.exec_prepared("game", id);
      if (r.empty()) return std::nullopt;
      return row_of(r[0]);
    });
  }

  std::optional<std::string> replay(int64_t id) override {
    return run([&](pqxx::connection& c) -> std::optional<std::string> {
      pqxx::read_transaction t(c);
      const pqxx::result r = t.exec_prepared("replay", id);
      if (r.empty()) return std::nullopt;
      return r[0][0].as<std::string>();
    });
  }

  int64_t count() override {
    return run([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      return t.exec_prepared("count")[0][0].as<int64_t>();
    });
  }

  int schema_version() override {
    return run([&](pqxx::connection& c) {
      pqxx::read_transaction t(c);
      return t.exec_prepared("version")[0][0].as<int>();
    });
  }

 private:
  // One call on a borrowed connection. Any failure of the database drops the connection (the
  // next loan reconnects) and is told as unavailability: what was not committed is not stored.
  template <typename F>
  std::invoke_result_t<F, pqxx::connection&> run(F&& f) {
    try {
      auto c = pool_.borrow();
      // Database failures are caught while the loan is still in scope, so that it can be marked
      // broken before it ends.
      try {
        return f(*c);
      } catch (const pqxx::failure&) {
        c.broken();
        throw;
      } catch (const pqxx::usage_error&) {
        // In libpqxx usage_error is not derived from failure, so it needs a clause of its own.
        c.broken();
        throw;
      }
    } catch (const StoreUnavailable&) {
      // Already the type callers catch; without this clause the next one would wrap it and add the
      // prefix again.
      throw;
    } catch (const std::exception& e) {
      throw StoreUnavailable("postgres: " + without_password(e.what(), url_));
    }
  }

  std::string url_;
  ConnectionPool<pqxx::connection> pool_;
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& url, std::string& error) {
  try {
    auto c = std::make_unique<pqxx::connection>(url);
    // A schema newer than this server throws here, so no store is handed out for it.
    migrate(*c);
    return std::make_unique<PostgresStore>(url);
  } catch (const std::exception& e) {
    error = "cannot use the database at " + redact_address(url) + ": " + first_line(without_password(e.what(), url));
    return nullptr;
  }
}

}  // namespace vormix::board
