// The vormix-board program itself: how it starts, and how it refuses to.
#include <gtest/gtest.h>

#include <httplib.h>

#include "board_test_support.h"
#include "child_process.h"

namespace vormix::board::testing {
namespace {

using vormix::testing::run_program;

std::map<std::string, std::string> environment(const TempDir& dir) {
  return {{"HOME", dir.path.string()}, {"XDG_DATA_HOME", (dir.path / "data").string()}, {"PATH", "/usr/bin:/bin"}};
}

std::vector<std::string> as_anyone(std::vector<std::string> args) {
  if (geteuid() == 0) args.push_back("--allow-root");
  return args;
}

struct RefusalCase {
  std::vector<std::string> args;
  int status;
  const char* said;
};

TEST(BoardProgram, BadStartsAreOneLineAndAStatus) {
  TempDir dir;
  const RefusalCase cases[] = {
      {{"--listen", "8790"}, 2, "ADDRESS:PORT"},
      {{"--listen", "127.0.0.1:99999"}, 2, "port"},
      {{"--frobnicate"}, 2, "frobnicate"},
      {{"--queue", "0"}, 2, "--queue"},
      {{"--db", "postgresql://board:sekrit@127.0.0.1:1/board"}, 1, "postgresql://board:***@127.0.0.1:1/board"},
      {{"--db", "mysql://db/board"}, 1, "unknown kind"},
      {{"--db", "/proc/no/such/dir/board.sqlite"}, 1, "cannot open"},
  };
  for (const RefusalCase& c : cases) {
    const auto o = run_program(as_anyone(c.args), environment(dir));
    EXPECT_EQ(o.status, c.status) << c.args[0] << ": " << o.err;
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("sekrit"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

TEST(BoardProgram, RootIsRefusedUnlessAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can see the refusal";
  TempDir dir;
  const auto o = run_program({"--listen", "127.0.0.1:0"}, environment(dir));
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("refusing to run as root"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path / "data")) << "nothing made before the refusal";
}

TEST(BoardProgram, StartsOnItsDefaultDatabaseServesAndStopsOnSigterm) {
  TempDir dir;
  vormix::testing::Child c = vormix::testing::spawn_program(as_anyone({"--listen", "127.0.0.1:0"}), environment(dir));
  ASSERT_GT(c.pid, 0);
  std::string first;
  char ch = 0;
  while (read(c.err, &ch, 1) == 1 && ch != '\n') first += ch;
  const size_t at = first.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << first;
  const int port = std::stoi(first.substr(at + 17));
  httplib::Client client("127.0.0.1", port);
  auto r = client.Get("/api/board");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "[]\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path / "data" / "vormix-man" / "board.sqlite"));
  kill(c.pid, SIGTERM);
  const auto o = vormix::testing::finish_program(c);
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(BoardProgram, HelpAndVersion) {
  TempDir dir;
  const auto help = run_program({"--help"}, environment(dir));
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--listen", "--db", "--cors-origin", "--workers", "--queue", "--allow-root"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find((dir.path / "data" / "vormix-man" / "board.sqlite").string()), std::string::npos)
      << "the default database is in the user's data directory";
  const auto version = run_program({"--version"}, environment(dir));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vormix-board ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace vormix::board::testing
