#include <sqlite3.h>

#include <set>

#include "board_test_support.h"
#include "store_contract.h"

namespace vormix::board::testing {
namespace {

TempDir& folder() {
  static TempDir dir;
  return dir;
}

std::string fresh_file() {
  static int n = 0;
  return (folder().path / ("board" + std::to_string(++n) + ".sqlite")).string();
}

void claim_newer_schema(const std::string& address) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(address.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, "INSERT INTO schema_migrations (version, name, applied_at) VALUES (99, 'future', 0)",
                              nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StoreContract,
                         ::testing::Values(StoreKind{"sqlite", [] { return fresh_file(); }, claim_newer_schema}),
                         [](const ::testing::TestParamInfo<StoreKind>& kind) { return kind.param.name; });

TEST(SqliteStore, AnAddressNamesAFileOrAKindOfDatabase) {
  const std::string file = fresh_file();
  std::string error;
  EXPECT_TRUE(open_store("sqlite:" + file, error)) << error;
  EXPECT_TRUE(open_store(file, error)) << error;
  EXPECT_FALSE(open_store("mysql://somewhere/board", error));
  EXPECT_NE(error.find("unknown kind"), std::string::npos);
}

TEST(SqliteStore, AFileThatIsNoDatabaseIsRefusedInOneLine) {
  const std::string file = fresh_file();
  write_text(file, std::string(4096, 'x'));
  std::string error;
  EXPECT_FALSE(open_store(file, error));
  EXPECT_NE(error.find("not a database"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(Migrations, BothStoresHaveTheSameVersionsWithTheSameNames) {
  const auto a = sqlite_migrations();
  const auto b = postgres_migrations();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].version, static_cast<int>(i) + 1);
    EXPECT_EQ(a[i].version, b[i].version);
    EXPECT_STREQ(a[i].name, b[i].name);
  }
}

}  // namespace
}  // namespace vormix::board::testing
