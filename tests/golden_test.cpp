// Golden games: recorded sessions in tests/replays/ played back headless. Each must end at its
// recorded retrace in its recorded state (every byte of the program's state goes into the hash),
// with the state-dump fields its "# expect" lines give, and must still show what it was recorded
// for. After an intended change of behaviour, tests/replays/rerecord.sh records them again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "headless/headless_host.h"
#include "common/replay_run.h"
#include "common/state_dump.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

// What a playback went through, counted at every picture shown.
struct Watcher final : platform::Host {
  explicit Watcher(const Program& program) : p(program) {}
  void before_advance(platform::Machine&, uint64_t) override {}
  void page_shown(platform::Machine&) override {
    if (p.phase == Phase::title && in_game) ++games;
    in_game = p.phase == Phase::game;
    if (!in_game) return;
    for (int i = 0; i < 4; ++i) {
      if (mode[i] == MODE_FRIGHT && p.actors.mode[i] == MODE_EYES) ++monsters_eaten;
      mode[i] = p.actors.mode[i];
    }
    if (p.game.current_player != player) ++turn_changes;
    player = p.game.current_player;
    pills += __builtin_popcount(static_cast<unsigned>(pill_flags & ~p.game.pill_flags & 15));
    pill_flags = p.game.pill_flags;
    max_level = std::max<int>(max_level, p.game.level);
  }

  const Program& p;
  bool in_game = false;
  int games = 0, monsters_eaten = 0, turn_changes = 0, pills = 0, max_level = 0;
  std::array<int16_t, 4> mode{};
  int16_t player = 0, pill_flags = 15;
};

struct Playback {
  int status = -1;
  std::string error;
  nlohmann::ordered_json state;
  std::unique_ptr<Watcher> seen;
};

Playback play(const std::string& path) {
  Playback out;
  Options options;
  options.play = path;
  ReplayRun replay;
  Session s;
  int status = 0;
  if (!replay_prepare(replay, options, out.error) || !open_session(s, options, out.error, status)) return out;
  out.seen = std::make_unique<Watcher>(*s.program);
  s.program->machine.host = replay_start(replay, s, options, *out.seen, out.error);
  run_session(s, options);
  out.state = state_json(*s.program);
  out.status = replay_finish(replay, s, options, out.error);
  return out;
}

// The "# expect POINTER VALUE" lines of a replay.
std::vector<std::pair<std::string, std::string>> expectations(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::pair<std::string, std::string>> found;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string hash, expect, pointer, value;
    if (words >> hash >> expect >> pointer >> value && hash == "#" && expect == "expect") found.push_back({pointer, value});
  }
  return found;
}

struct Golden {
  const char* name;
  int games;                // games played, the demonstration game included
  int min_level;            // the highest level reached at least
  int min_pills;
  int min_monsters_eaten;
  int min_turn_changes;
};

const Golden GOLDEN[] = {
    {"attract_demo", 1, 1, 0, 0, 0},
    {"one_player", 1, 3, 1, 1, 0},
    {"two_players", 1, 1, 0, 0, 4},
    {"level_13", 1, 13, 1, 1, 0},
};

void PrintTo(const Golden& g, std::ostream* out) { *out << g.name; }

class GoldenGame : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenGame, PlaysBackToItsRecordedEnd) {
  const Golden& g = GetParam();
  const std::string path = std::string(VORMIX_TEST_DATA) + "/replays/" + g.name + ".vrp";
  const Playback r = play(path);
  ASSERT_EQ(r.status, 0) << r.error;

  const auto expected = expectations(path);
  EXPECT_GE(expected.size(), 3u) << "a few state-dump fields to check";
  for (const auto& [pointer, value] : expected)
    EXPECT_EQ(r.state.at(nlohmann::ordered_json::json_pointer(pointer)).dump(), value) << pointer;

  EXPECT_EQ(r.seen->games, g.games);
  EXPECT_GE(r.seen->max_level, g.min_level);
  EXPECT_GE(r.seen->pills, g.min_pills);
  EXPECT_GE(r.seen->monsters_eaten, g.min_monsters_eaten);
  EXPECT_GE(r.seen->turn_changes, g.min_turn_changes);
  EXPECT_EQ(r.state["phase"], "ended") << "quit on the title";
}

INSTANTIATE_TEST_SUITE_P(Replays, GoldenGame, ::testing::ValuesIn(GOLDEN),
                         [](const ::testing::TestParamInfo<Golden>& case_info) { return std::string(case_info.param.name); });

}  // namespace
