// What every store must do, run against each kind: a test file instantiates StoreContract with
// a way to open its store and to run raw SQL on the same database.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "board/migrations.h"
#include "board/store.h"

namespace vormix::board::testing {

struct StoreKind {
  std::string name;
  std::function<std::string()> address;        // a fresh, empty database
  // Records in the database a schema version 99, as a newer server would have.
  std::function<void(const std::string&)> claim_newer_schema;
};

inline void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

inline NewGame sample_game(const std::string& digest, int score, int64_t at, const std::string& name = "jon") {
  NewGame g;
  g.digest = digest;
  g.name = name;
  g.score = score;
  g.level = 2;
  g.players = 1;
  g.periods = 1000;
  g.seed = 7;
  g.final_hash = "0123456789abcdef";
  g.submitted_at = at;
  g.replay = "VORMIX-REPLAY 1\n" + digest + "\n";
  return g;
}

constexpr int64_t DEC_21 = 1797843600;  // 2026-12-21 09:00 UTC

class StoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<Store> open(const std::string& address) {
    std::string error;
    std::unique_ptr<Store> s = open_store(address, error);
    EXPECT_TRUE(s) << error;
    return s;
  }
};

TEST_P(StoreContract, MigratesOnceAndKeepsItsGamesWhenOpenedAgain) {
  const std::string address = GetParam().address();
  {
    auto s = open(address);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->schema_version(), sqlite_migrations().back().version);
    s->insert(sample_game("a", 10, DEC_21));
  }
  auto again = open(address);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->schema_version(), sqlite_migrations().back().version);
  EXPECT_EQ(again->count(), 1);
}

TEST_P(StoreContract, RefusesADatabaseOfANewerSchema) {
  const std::string address = GetParam().address();
  ASSERT_TRUE(open(address));
  GetParam().claim_newer_schema(address);
  std::string error;
  EXPECT_FALSE(open_store(address, error));
  EXPECT_NE(error.find("version 99"), std::string::npos) << error;
}

TEST_P(StoreContract, TheSameGameIsStoredOnceUnderItsFirstName) {
  auto s = open(GetParam().address());
  ASSERT_TRUE(s);
  const Inserted first = s->insert(sample_game("same", 500, DEC_21, "first"));
  const Inserted second = s->insert(sample_game("same", 500, DEC_21 + 5, "second"));
  EXPECT_TRUE(first.created);
  EXPECT_FALSE(second.created);
  EXPECT_EQ(first.id, second.id);
  EXPECT_EQ(s->count(), 1);
  EXPECT_EQ(s->game(first.id)->name, "first");
}

TEST_P(StoreContract, TheSameGameFromManyThreadsAtOnceIsOneRow) {
  auto s = open(GetParam().address());
  ASSERT_TRUE(s);
  std::vector<int64_t> ids(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&, i] { ids[i] = s->insert(sample_game("race", 1, DEC_21, "n" + std::to_string(i))).id; });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(s->count(), 1);
  for (const int64_t id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_P(StoreContract, BestIsByScoreThenEarlierGameAndLimited) {
  auto s = open(GetParam().address());
  ASSERT_TRUE(s);
  const int scores[] = {300, 900, 300, 100, 900};
  std::vector<int64_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(s->insert(sample_game("g" + std::to_string(i), scores[i], DEC_21)).id);
  const std::vector<GameRow> best = s->best(Period::all, DEC_21, 4);
  ASSERT_EQ(best.size(), 4u);
  const int64_t expected[] = {ids[1], ids[4], ids[0], ids[2]};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(best[i].id, expected[i]) << i;
  EXPECT_EQ(best[0].score, 900);
}

TEST_P(StoreContract, PeriodsAreTheUtcDayAndMonthOfNow) {
  auto s = open(GetParam().address());
  ASSERT_TRUE(s);
  struct When {
    const char* digest;
    int64_t at;
  };
  const When games[] = {
      {"today-early", DEC_21 - 9 * 3600},      // 00:00 of the day
      {"today-late", DEC_21 + 15 * 3600 - 1},  // 23:59:59
      {"yesterday", DEC_21 - 9 * 3600 - 1},
      {"this-month", DEC_21 - 20 * 86400},     // 1 December
      {"last-month", DEC_21 - 21 * 86400},     // 30 November
  };
  for (const When& w : games) s->insert(sample_game(w.digest, 10, w.at));
  auto dates = [&](Period p) {
    std::set<int64_t> ids;
    for (const GameRow& g : s->best(p, DEC_21, 100)) ids.insert(g.submitted_at);
    return ids;
  };
  EXPECT_EQ(dates(Period::today), (std::set<int64_t>{games[0].at, games[1].at}));
  EXPECT_EQ(dates(Period::month), (std::set<int64_t>{games[0].at, games[1].at, games[2].at, games[3].at}));
  EXPECT_EQ(dates(Period::all).size(), 5u);
}

TEST_P(StoreContract, AGameAndItsReplayByIdAndNothingForAnUnknownId) {
  auto s = open(GetParam().address());
  ASSERT_TRUE(s);
  const NewGame g = sample_game("one", 4670, DEC_21, "jon x");
  const int64_t id = s->insert(g).id;
  const std::optional<GameRow> row = s->game(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "jon x");
  EXPECT_EQ(row->score, 4670);
  EXPECT_EQ(row->level, 2);
  EXPECT_EQ(row->periods, 1000u);
  EXPECT_EQ(row->seed, 7);
  EXPECT_EQ(row->final_hash, "0123456789abcdef");
  EXPECT_EQ(row->submitted_at, DEC_21);
  EXPECT_EQ(s->replay(id), g.replay);
  EXPECT_FALSE(s->game(id + 1));
  EXPECT_FALSE(s->replay(id + 1));
}

}  // namespace vormix::board::testing
