#include "sdl/pacer.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sdl/play_speed.h"

namespace vormix::frontend {
namespace {

using platform::PIT_HZ;
using platform::retrace_start;

constexpr int64_t SECOND = 1'000'000'000;

TEST(Pacer, WholeSecondsOfVirtualTimeAreWholeSecondsOfWallTimeHoweverLongTheRun) {
  Pacer p;
  pacer_rebase(p, 5000, 7 * SECOND);
  for (uint64_t s : {1ULL, 60ULL, 3600ULL, 86400ULL * 30}) {
    EXPECT_EQ(pacer_due(p, 5000 + s * PIT_HZ), 7 * SECOND + static_cast<int64_t>(s) * SECOND) << s << " s";
    EXPECT_EQ(pacer_cycles_at(p, 7 * SECOND + static_cast<int64_t>(s) * SECOND), 5000 + s * PIT_HZ) << s << " s";
  }
}

TEST(Pacer, DisplayPeriodsAreDueEverySixtiethOfASecondWithoutDrift) {
  Pacer p;
  pacer_rebase(p, 0, 0);
  // Retrace 60 k is exactly k seconds in; any other is within the cycle it is rounded to
  // (838 ns) of k / 60 s, however far into the run.
  for (uint64_t k : {1ULL, 59ULL, 60ULL, 61ULL, 216000ULL, 216001ULL}) {
    const double exact = static_cast<double>(k) * 1e9 / 60.0;
    EXPECT_NEAR(static_cast<double>(pacer_due(p, retrace_start(k))), exact, 840.0) << k;
  }
  EXPECT_EQ(pacer_due(p, retrace_start(216000)), 3600 * SECOND);
}

TEST(Pacer, WallTimeAndVirtualTimeConvertBothWays) {
  Pacer p;
  pacer_rebase(p, 123456, 1000);
  for (uint64_t c : {123456ULL, 123457ULL, 200000ULL, 99'999'999ULL}) {
    const int64_t due = pacer_due(p, c);
    EXPECT_LE(pacer_cycles_at(p, due), c);
    EXPECT_GE(pacer_cycles_at(p, due + 1000), c);  // a cycle lasts 838 ns
  }
  // Before the base nothing is earlier than the base.
  EXPECT_EQ(pacer_due(p, 100), 1000);
  EXPECT_EQ(pacer_cycles_at(p, 0), 123456u);
}

// Slow motion and fast play stretch the clock from where the speed changed, over any length.
TEST(Pacer, ASecondOfVirtualTimeTakesItsShareOfWallTimeAtEverySpeed) {
  struct Case {
    int percent;
    int64_t wall_ns;  // a virtual second
  };
  for (const Case c : {Case{25, 4 * SECOND}, Case{50, 2 * SECOND}, Case{100, SECOND}, Case{200, SECOND / 2},
                       Case{400, SECOND / 4}, Case{800, SECOND / 8}}) {
    Pacer p;
    pacer_rebase(p, 0, 0);
    pacer_set_speed(p, 3 * PIT_HZ, 3 * SECOND, c.percent);
    for (uint64_t s : {1ULL, 3600ULL, 86400ULL * 7}) {
      const int64_t wall = 3 * SECOND + static_cast<int64_t>(s) * c.wall_ns;
      EXPECT_EQ(pacer_due(p, (3 + s) * PIT_HZ), wall) << c.percent << " %, " << s << " s";
      EXPECT_EQ(pacer_cycles_at(p, wall), (3 + s) * PIT_HZ) << c.percent << " %, " << s << " s";
    }
    // Before the change the clock stands where it stood.
    EXPECT_EQ(pacer_due(p, PIT_HZ), 3 * SECOND) << c.percent;
  }
}

TEST(PlaySpeed, TheKeysStepThroughTheSpeedsAndStopAtEitherEnd) {
  struct Case {
    int from, step, fastest, to;
  };
  const Case cases[] = {
      {100, -1, 800, 50}, {50, -1, 800, 25}, {25, -1, 800, 25}, {25, 1, 800, 50},  {100, 1, 800, 200},
      {400, 1, 800, 800}, {800, 1, 800, 800}, {100, 1, 100, 100}, {50, 1, 100, 100}, {37, 1, 800, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_play_speed(c.from, c.step, c.fastest), c.to) << c.from << " by " << c.step << " up to " << c.fastest;
  EXPECT_EQ(play_speed_note(25), "SPEED 1/4X");
  EXPECT_EQ(play_speed_note(50), "SPEED 1/2X");
  EXPECT_EQ(play_speed_note(100), "SPEED 1X");
  EXPECT_EQ(play_speed_note(800), "SPEED 8X");
}

TEST(Pacer, SmallDelaysAreCaughtUpButAStallIsSkipped) {
  Pacer p;
  pacer_rebase(p, 0, 0);
  const uint64_t c = retrace_start(10);
  const int64_t due = pacer_due(p, c);
  // Late by up to four display periods: kept, the machine runs to catch up.
  EXPECT_FALSE(pacer_forgive_stall(p, c, due + STALL_LIMIT_NS));
  EXPECT_EQ(pacer_due(p, c), due);
  EXPECT_EQ(p.stalls, 0u);
  // Later than that: from now on `c` is due now, and what follows is paced from here.
  EXPECT_TRUE(pacer_forgive_stall(p, c, due + 5 * SECOND));
  EXPECT_EQ(pacer_due(p, c), due + 5 * SECOND);
  EXPECT_NEAR(static_cast<double>(pacer_due(p, retrace_start(70)) - pacer_due(p, c)), 1e9, 20.0);
  EXPECT_EQ(p.stalls, 1u);
  // Early is never a stall.
  EXPECT_FALSE(pacer_forgive_stall(p, retrace_start(100), 0));
}

}  // namespace
}  // namespace vormix::frontend
