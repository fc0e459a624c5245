// Rate limits and the database address as it is shown.
#include <gtest/gtest.h>

#include "board/db_address.h"
#include "board/rate_limit.h"

namespace vormix::board {
namespace {

TEST(RateLimiter, ABurstThenOneAtTheRateEarned) {
  RateLimiter limiter({6, 3});  // one every 10 s, three at once
  struct Step {
    double at;
    const char* key;
    bool allowed;
    int retry_after;  // when refused
  };
  const Step steps[] = {
      {0, "a", true, 0},   {0, "a", true, 0},   {0, "a", true, 0},  {0, "a", false, 10},
      {0, "b", true, 0},   {5, "a", false, 5},  {10, "a", true, 0}, {10, "a", false, 10},
      {100, "a", true, 0}, {100, "a", true, 0}, {100, "a", true, 0}, {100, "a", false, 10},
      {50, "a", false, 10},  // time going back earns nothing
  };
  for (const Step& s : steps) {
    int retry = 0;
    EXPECT_EQ(limiter.take(s.key, s.at, retry), s.allowed) << s.key << " at " << s.at;
    if (!s.allowed) {
      EXPECT_EQ(retry, s.retry_after) << s.key << " at " << s.at;
    }
  }
}

TEST(RateLimiter, NoLimitAllowsEverything) {
  RateLimiter limiter({0, 1});
  int retry = 0;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.take("a", 0, retry));
}

TEST(RateLimiter, ManyKeysStayBoundedAndARecentKeyKeepsItsLimit) {
  RateLimiter limiter({6, 1}, 100);
  int retry = 0;
  for (int i = 0; i < 1000; ++i) limiter.take("old" + std::to_string(i), i * 0.001, retry);
  ASSERT_TRUE(limiter.take("busy", 2, retry));
  for (int i = 0; i < 40; ++i) limiter.take("new" + std::to_string(i), 2 + i * 0.001, retry);
  EXPECT_LE(limiter.size(), 100u);
  EXPECT_FALSE(limiter.take("busy", 2.5, retry));
  // A key forgotten because it earned its burst back loses nothing.
  EXPECT_TRUE(limiter.take("old0", 60, retry));
}

struct AddressCase {
  const char* given;
  const char* shown;
};

TEST(DatabaseAddress, PasswordsAreNeverShown) {
  const AddressCase cases[] = {
      {"postgresql://board:sekrit@db.example:5432/board", "postgresql://board:***@db.example:5432/board"},
      {"postgres://board:p%40ss@db/board", "postgres://board:***@db/board"},
      {"postgresql://board@db/board?password=sekrit&sslmode=require",
       "postgresql://board@db/board?password=***&sslmode=require"},
      {"postgresql://u:a@b@db/board", "postgresql://u:***@db/board"},
      {"postgresql://board@db/board", "postgresql://board@db/board"},
      {"postgresql://db/board?user=x", "postgresql://db/board?user=x"},
      {"/home/jon/board.sqlite", "/home/jon/board.sqlite"},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(redact_address(c.given), c.shown) << c.given;
  EXPECT_EQ(without_password("auth failed for sekrit, sekrit!", "postgresql://u:sekrit@h/d"), "auth failed for ***, ***!");
  EXPECT_EQ(without_password("nothing here", "postgresql://u@h/d"), "nothing here");
}

}  // namespace
}  // namespace vormix::board
