// The store on a real PostgreSQL 15 that this test program starts for itself.
#include <pqxx/pqxx>

#include "postgres_server.h"
#include "store_contract.h"

namespace vormix::board::testing {
namespace {

PostgresServer& server() {
  static PostgresServer* s = [] {
    auto* p = new PostgresServer;
    if (!p->start()) ADD_FAILURE() << p->error;
    return p;
  }();
  return *s;
}

// Every test gets a database of its own on the one server.
std::string fresh_database() {
  static int n = 0;
  const std::string name = "board" + std::to_string(++n);
  pqxx::connection c(server().url);
  pqxx::nontransaction w(c);
  w.exec("CREATE DATABASE " + name);
  return "postgresql://board@127.0.0.1:" + std::to_string(server().port) + "/" + name;
}

void claim_newer_schema(const std::string& address) {
  pqxx::connection c(address);
  pqxx::work w(c);
  w.exec("INSERT INTO schema_migrations (version, name) VALUES (99, 'future')");
  w.commit();
}

class Environment : public ::testing::Environment {
 public:
  void TearDown() override { delete &server(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Environment);

INSTANTIATE_TEST_SUITE_P(Postgres, StoreContract,
                         ::testing::Values(StoreKind{"postgres", fresh_database, claim_newer_schema}),
                         [](const ::testing::TestParamInfo<StoreKind>& kind) { return kind.param.name; });

TEST(PostgresStore, TwoServersOnOneDatabaseSeeTheSameBoard) {
  const std::string address = fresh_database();
  std::string error;
  std::unique_ptr<Store> a = open_store(address, error);
  std::unique_ptr<Store> b = open_store(address, error);
  ASSERT_TRUE(a && b) << error;
  a->insert(sample_game("from-a", 200, DEC_21));
  b->insert(sample_game("from-b", 300, DEC_21));
  EXPECT_FALSE(b->insert(sample_game("from-a", 200, DEC_21)).created);
  const auto ids = [](const std::vector<GameRow>& rows) {
    std::vector<int64_t> out;
    for (const GameRow& r : rows) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(a->best(Period::all, DEC_21, 100)), ids(b->best(Period::all, DEC_21, 100)));
  EXPECT_EQ(a->count(), 2);
}

TEST(PostgresStore, ServersStartingTogetherMigrateOnce) {
  const std::string address = fresh_database();
  std::vector<std::unique_ptr<Store>> stores(4);
  std::vector<std::string> errors(stores.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < stores.size(); ++i)
    threads.emplace_back([&, i] { stores[i] = open_store(address, errors[i]); });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < stores.size(); ++i) ASSERT_TRUE(stores[i]) << errors[i];
  pqxx::connection c(address);
  pqxx::work w(c);
  EXPECT_EQ(w.exec("SELECT COUNT(*) FROM schema_migrations")[0][0].as<int>(), 1);
}

TEST(PostgresStore, ADatabaseRestartIsAnErrorWhileDownAndForgottenOnceUp) {
  const std::string address = fresh_database();
  std::string error;
  std::unique_ptr<Store> s = open_store(address, error);
  ASSERT_TRUE(s) << error;
  s->insert(sample_game("before", 100, DEC_21));
  server().down();
  EXPECT_THROW(s->insert(sample_game("while-down", 100, DEC_21)), StoreUnavailable);
  EXPECT_THROW(s->best(Period::all, DEC_21, 100), StoreUnavailable);
  ASSERT_TRUE(server().up()) << server().error;
  EXPECT_EQ(s->best(Period::all, DEC_21, 100).size(), 1u);
  EXPECT_TRUE(s->insert(sample_game("after", 100, DEC_21)).created);
  EXPECT_EQ(s->count(), 2);
}

struct AddressCase {
  std::string address;
  const char* said;  // part of the error
};

TEST(PostgresStore, ABadAddressIsOneClearLineWithoutThePassword) {
  const std::string port = std::to_string(free_port());
  const AddressCase cases[] = {
      {"postgresql://board:sekrit@127.0.0.1:" + port + "/board", "127.0.0.1"},
      {"postgresql://board@127.0.0.1:" + std::to_string(server().port) + "/no_such_db?password=sekrit", "no_such_db"},
      {"postgresql://board:sekrit@[::1", "cannot use the database"},
  };
  for (const AddressCase& c : cases) {
    std::string error;
    EXPECT_FALSE(open_store(c.address, error)) << c.address;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find("sekrit"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vormix::board::testing
