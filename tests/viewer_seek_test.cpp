// The replay viewer's way around a playback: seeks to random periods of the golden games, back
// and far forward, each landing in the state of playing straight through, and the playback then
// ending as recorded with every check on the way passed and its input recorded once. And the
// marks it jumps to.
#include "common/viewer_seek.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "common/replay_playback.h"
#include "common/viewer_marks.h"
#include "state_hash.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

struct QuietHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

std::string golden(const char* name) { return std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp"; }

Replay read_golden(const char* name) {
  Replay r;
  std::string error;
  EXPECT_TRUE(read_replay_file(golden(name), r, error)) << error;
  return r;
}

// A playback of golden game `name`, recorded in memory as the window records it, with `parked`
// as the parked hook; the exit status, and what `done` makes of the run at its end.
int play_parked(const char* name, const std::function<void(frontend::Run&)>& parked,
                const std::function<void(frontend::Run&)>& done = nullptr) {
  frontend::Run r;
  r.options.play = golden(name);
  r.options.record_in_memory = true;
  QuietHost host;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](frontend::Run&, int&) -> platform::Host* { return &host; };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  hooks.parked = parked;
  const int status = run(r, hooks);
  if (done) done(r);
  return status;
}

class ViewerSeekOverGoldenGames : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewerSeekOverGoldenGames, LandsWhereStraightPlayIsAndTheReplayStillEndsAsRecorded) {
  const Replay replay = read_golden(GetParam());
  std::map<uint64_t, uint64_t> straight;
  ASSERT_EQ(play_parked(GetParam(),
                        [&](frontend::Run& r) {
                          r.parking.every_period = true;
                          straight[r.parking.retrace] = state_hash(*r.session.program);
                        }),
            0);
  const uint64_t last = straight.rbegin()->first;

  std::mt19937 random(std::hash<std::string>{}(GetParam()) + 1);
  std::vector<uint64_t> stops;
  for (int n = 0; n < 10; ++n) stops.push_back(std::uniform_int_distribution<uint64_t>(1, last - 1)(random));
  std::sort(stops.begin(), stops.end());
  ViewerTimeline viewer;
  viewer.timeline.capacity = 16;  // small, so that the ring thins out in every golden game
  size_t next = 0;
  int seeks = 0;
  const int status = play_parked(
      GetParam(),
      [&](frontend::Run& r) {
        r.parking.every_period = true;
        viewer_note(viewer, r);
        if (next == stops.size() || r.parking.retrace < stops[next]) return;
        ++next;
        const uint64_t here = r.parking.retrace;
        // Back, then ahead into what was never played, then back to where it was.
        const uint64_t back = std::uniform_int_distribution<uint64_t>(1, here)(random);
        const uint64_t ahead = std::uniform_int_distribution<uint64_t>(here, last - 1)(random);
        for (const uint64_t to : {back, ahead, here}) {
          ASSERT_TRUE(viewer_seek(viewer, r, to)) << "to " << to;
          ++seeks;
          EXPECT_EQ(r.parking.retrace, straight.lower_bound(to)->first) << "to " << to;
          EXPECT_EQ(state_hash(*r.session.program), straight.at(r.parking.retrace))
              << GetParam() << ": seek from " << here << " to " << to;
        }
      },
      [&](frontend::Run& r) {
        EXPECT_EQ(r.replay.recorder.replay.events, replay.events) << "the input, recorded once";
        EXPECT_EQ(r.replay.checking_host->seen, replay.checks);
      });
  EXPECT_EQ(status, 0) << "the playback did not end as recorded";
  EXPECT_EQ(seeks, 30);
}

INSTANTIATE_TEST_SUITE_P(Golden, ViewerSeekOverGoldenGames,
                         ::testing::Values("attract_demo", "one_player", "two_players", "level_13", "ends_in_game"));

// The first thing the viewer does is go to the far end and back to the start; the playback then
// runs straight through and ends as recorded.
TEST(ViewerSeek, ToTheFarEndFirstAndBack) {
  const Replay replay = read_golden("level_13");
  bool went = false;
  ViewerTimeline viewer;
  const int status = play_parked("level_13", [&](frontend::Run& r) {
    r.parking.every_period = true;
    viewer_note(viewer, r);
    if (went) return;
    went = true;
    ASSERT_TRUE(viewer_seek(viewer, r, replay.final_retrace - 1));
    EXPECT_EQ(viewer.checks, replay.checks) << "the checks taken on the way";
    ASSERT_TRUE(viewer_seek(viewer, r, 1));
    EXPECT_LE(r.parking.retrace, viewer.timeline.spacing);
  });
  EXPECT_TRUE(went);
  EXPECT_EQ(status, 0);
}

// A game of one player: it begins, loses its lives one by one, and the level never rises.
// level_13 reaches its thirteenth level: a mark for each level's start.
TEST(ViewerMarks, EachGameStartLevelStartAndLifeLostOfTheGoldenGames) {
  struct Case {
    const char* name;
    size_t levels, lives;
  };
  for (const Case c : {Case{"attract_demo", 0, 0}, Case{"level_13", 13, 3}}) {
    const Replay r = read_golden(c.name);
    const std::vector<ViewerMark> marks = replay_marks(r, r.final_retrace);
    size_t levels = 0, lives = 0;
    for (const ViewerMark& m : marks) (m.kind == ViewerMark::Kind::level ? levels : lives) += 1;
    EXPECT_EQ(levels, c.levels) << c.name;
    EXPECT_EQ(lives, c.lives) << c.name;
    for (size_t n = 1; n < marks.size(); ++n) EXPECT_LT(marks[n - 1].retrace, marks[n].retrace) << c.name;
  }
}

TEST(ViewerMarks, TheMarkBeforeAndAfterAPeriodLeaveOutTheMarkAtIt) {
  const std::vector<ViewerMark> marks = {{100, ViewerMark::Kind::level}, {500, ViewerMark::Kind::life}};
  struct Case {
    uint64_t at;
    const ViewerMark *before, *after;
  };
  for (const Case c : {Case{50, nullptr, &marks[0]}, Case{100, nullptr, &marks[1]}, Case{101, &marks[0], &marks[1]},
                       Case{500, &marks[0], nullptr}, Case{900, &marks[1], nullptr}}) {
    EXPECT_EQ(mark_before(marks, c.at), c.before) << c.at;
    EXPECT_EQ(mark_after(marks, c.at), c.after) << c.at;
  }
}

}  // namespace
