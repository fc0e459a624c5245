// The parked game: a run whose program is set aside at display-period boundaries, and the moments
// kept of it. Returning to any moment and running forward must end in the state of playing
// straight through, over the golden games and over live input given as a run goes.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/exit_status.h"
#include "common/run.h"
#include "common/timeline.h"
#include "state_hash.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

struct QuietHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

// A run of `options` with `parked` as the frontend's parked hook; the exit status.
int run_parked(Options options, const std::function<void(frontend::Run&)>& parked, uint64_t* end_hash = nullptr) {
  frontend::Run r;
  r.options = std::move(options);
  QuietHost host;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](frontend::Run&, int&) -> platform::Host* { return &host; };
  hooks.ran = [&](frontend::Run& done, double) {
    if (end_hash != nullptr) *end_hash = state_hash(*done.session.program);
  };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  hooks.parked = parked;
  return run(r, hooks);
}

std::string golden(const char* name) { return std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp"; }

// The state hash at every park of a straight playback, by display period.
std::map<uint64_t, uint64_t> straight_hashes(const Options& options, uint64_t& end_hash) {
  std::map<uint64_t, uint64_t> hashes;
  const int status = run_parked(
      options,
      [&](frontend::Run& r) {
        r.parking.every_period = true;
        hashes[r.parking.retrace] = state_hash(*r.session.program);
      },
      &end_hash);
  EXPECT_EQ(status, 0);
  return hashes;
}

class SeekOverGoldenGames : public ::testing::TestWithParam<const char*> {};

// At 12 random periods of the playback the viewer goes back to a random earlier period, then
// forward to a random later one, then back to where it was; each lands in the straight state,
// and the playback still ends as recorded.
TEST_P(SeekOverGoldenGames, EndsInTheStateOfPlayingStraightThrough) {
  Options options;
  options.play = golden(GetParam());
  uint64_t straight_end = 0;
  const std::map<uint64_t, uint64_t> straight = straight_hashes(options, straight_end);
  ASSERT_GT(straight.size(), 100u);
  const uint64_t last = straight.rbegin()->first;

  std::mt19937 random(std::hash<std::string>{}(GetParam()));
  std::vector<uint64_t> stops;
  for (int n = 0; n < 12; ++n) stops.push_back(std::uniform_int_distribution<uint64_t>(1, last - 1)(random));
  std::sort(stops.begin(), stops.end());

  Timeline timeline;
  timeline.spacing = 30;
  timeline.capacity = 16;  // small, so that the ring thins out in every golden game
  size_t next = 0;
  int seeks = 0;
  uint64_t seek_end = 0;
  const int status = run_parked(
      options,
      [&](frontend::Run& r) {
        r.parking.every_period = true;
        timeline_note(timeline, r);
        if (r.parking.retrace % 10 == 0) {
          EXPECT_EQ(state_hash(*r.session.program), straight.at(r.parking.retrace)) << "at " << r.parking.retrace;
        }
        if (next == stops.size() || r.parking.retrace < stops[next]) return;
        ++next;
        const uint64_t here = r.parking.retrace;
        const uint64_t back = std::uniform_int_distribution<uint64_t>(1, here)(random);
        const uint64_t ahead = std::uniform_int_distribution<uint64_t>(here, last - 1)(random);
        for (const uint64_t to : {back, ahead, here}) {
          if (!seek(r, timeline, to)) continue;
          ++seeks;
          ASSERT_GE(r.parking.retrace, to);
          EXPECT_EQ(state_hash(*r.session.program), straight.at(r.parking.retrace))
              << GetParam() << ": seek from " << here << " to " << to;
        }
      },
      &seek_end);
  EXPECT_EQ(status, 0);
  EXPECT_GE(seeks, 24);
  EXPECT_EQ(seek_end, straight_end);
  EXPECT_LE(timeline.moments.size(), timeline.capacity);
}

INSTANTIATE_TEST_SUITE_P(Golden, SeekOverGoldenGames,
                         ::testing::Values("attract_demo", "one_player", "two_players", "level_13", "ends_in_game"));

// Live input, queued by the frontend as the run goes (as a window does): after going back, the
// run forward gives the same input again, and what the left future had queued is gone, so that
// new input makes a new future. Here the first future presses keys at periods 200..260; going back
// to 150 and pressing nothing must end as a run that never pressed them.
TEST(ParkedGame, GoingBackLeavesTheFuturesInputBehind) {
  Options options;
  options.frames = 900;
  options.start = 1;
  options.seed = 7;
  const auto press_keys = [](frontend::Run& r, bool press) {
    r.parking.every_period = true;
    const uint64_t now = r.parking.retrace;
    platform::Machine& m = r.session.program->machine;
    if (press && now >= 200 && now <= 260 && now % 20 == 0)
      platform::machine_queue_key(m, platform::input_stamp(m.cycles), {0x4B, 0});
  };
  uint64_t without = 0;
  ASSERT_EQ(run_parked(options, [&](frontend::Run& r) { press_keys(r, false); }, &without), 0);
  uint64_t with = 0;
  ASSERT_EQ(run_parked(options, [&](frontend::Run& r) { press_keys(r, true); }, &with), 0);
  ASSERT_NE(with, without) << "the keys must change the game for this test to mean anything";

  Timeline timeline;
  bool went_back = false;
  uint64_t rewound = 0;
  ASSERT_EQ(run_parked(
                options,
                [&](frontend::Run& r) {
                  timeline_note(timeline, r);
                  press_keys(r, !went_back);
                  if (!went_back && r.parking.retrace >= 300) {
                    went_back = true;
                    ASSERT_TRUE(seek(r, timeline, 150));
                    timeline_forget_after(timeline, r.parking.retrace);
                  }
                },
                &rewound),
            0);
  EXPECT_TRUE(went_back);
  EXPECT_EQ(rewound, without);
}

// Going back to a moment before keys the frontend queued, and on from there with the same keys
// given again as the periods come, ends as the straight run: the keys given again are not doubled
// by the ones the seek queued for the stretch it ran forward.
TEST(ParkedGame, GoingBackAndPlayingTheSameKeysEndsAsStraight) {
  Options options;
  options.frames = 600;
  options.start = 1;
  options.seed = 7;
  const auto press = [](frontend::Run& r) {
    r.parking.every_period = true;
    const uint64_t now = r.parking.retrace;
    platform::Machine& m = r.session.program->machine;
    if (now % 45 == 0)
      platform::machine_queue_key(m, platform::input_stamp(m.cycles), {static_cast<uint8_t>(0x48 + (now / 45) % 4 * 3), 0});
  };
  uint64_t straight = 0;
  ASSERT_EQ(run_parked(options, press, &straight), 0);
  Timeline timeline;
  timeline.spacing = 50;
  std::map<uint64_t, uint64_t> seen;
  bool done = false;
  uint64_t end = 0;
  ASSERT_EQ(run_parked(
                options,
                [&](frontend::Run& r) {
                  timeline_note(timeline, r);
                  const auto [at, fresh] = seen.emplace(r.parking.retrace, state_hash(*r.session.program));
                  if (!fresh) {
                    EXPECT_EQ(at->second, state_hash(*r.session.program)) << "at " << r.parking.retrace;
                  }
                  if (!done && r.parking.retrace >= 400) {
                    done = true;
                    ASSERT_TRUE(seek(r, timeline, 133));
                    EXPECT_EQ(state_hash(*r.session.program), seen.at(r.parking.retrace));
                    timeline_forget_after(timeline, r.parking.retrace);
                    return;  // the keys from here on are this hook's to give again
                  }
                  press(r);
                },
                &end),
            0);
  EXPECT_TRUE(done);
  EXPECT_EQ(end, straight);
}

// A run with a parked hook that does nothing ends as one without.
TEST(ParkedGame, ParkingChangesNothing) {
  Options options;
  options.play = golden("two_players");
  uint64_t plain = 0, parked = 0;
  ASSERT_EQ(run_parked(options, nullptr, &plain), 0);
  ASSERT_EQ(run_parked(options, [](frontend::Run& r) { r.parking.every_period = true; }, &parked), 0);
  EXPECT_EQ(parked, plain);
}

}  // namespace
