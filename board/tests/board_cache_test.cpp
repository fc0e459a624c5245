#include <gtest/gtest.h>

#include <stdexcept>

#include "board/board_cache.h"

namespace vormix::board {
namespace {

constexpr int64_t NOON = 1797854400;  // 2026-12-21 12:00 UTC

TEST(BoardCache, AnAnswerIsMadeAgainWhenOldOfAnotherDayOrAfterAGameIsStored) {
  BoardCache cache(1.0);
  int made = 0;
  auto make = [&] { return "answer " + std::to_string(++made); };
  struct Step {
    const char* what;
    Period period;
    int64_t wall;
    double now;
    bool forget_first;
    const char* answer;
  };
  const Step steps[] = {
      {"first", Period::all, NOON, 10.0, false, "answer 1"},
      {"within the second", Period::all, NOON, 10.9, false, "answer 1"},
      {"another period is its own", Period::today, NOON, 10.9, false, "answer 2"},
      {"a second later", Period::all, NOON, 11.0, false, "answer 3"},
      {"a game stored", Period::all, NOON, 11.1, true, "answer 4"},
      {"the other period too", Period::today, NOON, 11.1, false, "answer 5"},
      {"the next day", Period::all, NOON + 12 * 3600, 11.2, false, "answer 6"},
      {"the steady clock going back", Period::all, NOON + 12 * 3600, 5.0, false, "answer 7"},
  };
  for (const Step& s : steps) {
    if (s.forget_first) cache.forget();
    EXPECT_EQ(cache.get(s.period, s.wall, s.now, make), s.answer) << s.what;
  }
}

TEST(BoardCache, AFailureIsNotKept) {
  BoardCache cache(1.0);
  EXPECT_THROW(cache.get(Period::all, NOON, 1, []() -> std::string { throw std::runtime_error("down"); }),
               std::runtime_error);
  EXPECT_EQ(cache.get(Period::all, NOON, 1.1, [] { return std::string("up"); }), "up");
}

TEST(BoardCache, NoTimeKeepsNothing) {
  BoardCache cache(0);
  int made = 0;
  for (int i = 0; i < 3; ++i) cache.get(Period::all, NOON, 1, [&] { return std::to_string(++made); });
  EXPECT_EQ(made, 3);
}

}  // namespace
}  // namespace vormix::board
