// Golden games: recorded sessions in tests/replays/ played back headless. Each must go through
// the state hash of every "check" line (every 5 s of play) and end at its recorded retrace in its
// recorded state (every field of the program's state that a replay reproduces goes into the
// hash: the pictures, the speaker's output, the text written, the files written), with the
// state-dump fields its "# expect" lines give, and must still show what it was recorded for.
// After an intended change of behaviour, tests/replays/rerecord.sh records them again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
  bool ends_in_game;        // the run ends with the game on screen, not quit on the title
};

const Golden GOLDEN[] = {
    {"attract_demo", 1, 1, 0, 0, 0, false},
    {"one_player", 1, 3, 1, 1, 0, false},
    {"two_players", 1, 1, 0, 0, 4, false},
    {"level_13", 1, 13, 1, 1, 0, false},
    {"ends_in_game", 0, 2, 1, 1, 0, true},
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
  EXPECT_EQ(r.state["phase"], "ended");
  EXPECT_EQ(r.seen->in_game, g.ends_in_game) << "the last picture shown is of a game";
  Replay replay;
  std::string error;
  ASSERT_TRUE(read_replay_file(path, replay, error)) << error;
  EXPECT_GE(replay.checks.size(), replay.final_retrace / CHECK_PERIOD - 1) << "the state checked along the way";
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A golden game changed as `edit` says, written beside the build's own files.
std::string edited(const std::string& name, const std::function<std::string(std::string)>& edit) {
  const std::string path = std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp";
  const auto out = std::filesystem::temp_directory_path() / ("golden-" + name + "-" + std::to_string(::getpid()) + ".vrp");
  std::ofstream(out, std::ios::binary) << edit(read_text(path));
  return out.string();
}

// A key of the recording dropped: the playback names the first check after it.
TEST(GoldenGameChecks, AMismatchNamesTheFirstPeriodThatDiffers) {
  Replay replay;
  std::string error;
  ASSERT_TRUE(read_replay_file(std::string(VORMIX_TEST_DATA) + "/replays/one_player.vrp", replay, error)) << error;
  const ReplayEvent* dropped = nullptr;
  for (const ReplayEvent& e : replay.events)
    if (platform::retraces_at(e.stamp) > 3000 && platform::retraces_at(e.stamp) % CHECK_PERIOD != 0) {
      dropped = &e;
      break;
    }
  ASSERT_NE(dropped, nullptr);
  const uint64_t k = platform::retraces_at(dropped->stamp);
  char line[32];
  std::snprintf(line, sizeof line, "\nkey %llu %02x %02x\n", static_cast<unsigned long long>(k), dropped->key.scan,
                dropped->key.ch);
  const std::string path = edited("one_player", [&](std::string text) {
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return text.erase(at, std::strlen(line) - 1);
  });
  const Playback r = play(path);
  std::filesystem::remove(path);
  const uint64_t first = (k / CHECK_PERIOD + 1) * CHECK_PERIOD;
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.error.find("the first check that differs is at retrace " + std::to_string(first) + ": the run was in state"),
            std::string::npos)
      << r.error;
}

// Without its checks, as version 1 wrote it, a golden game still plays to its recorded end.
TEST(GoldenGameChecks, AReplayWithoutChecksStillPlays) {
  const std::string path = edited("two_players", [](std::string text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
      if (line.rfind("check ", 0) != 0) out += (line == "VORMIX-REPLAY 2" ? "VORMIX-REPLAY 1" : line) + "\n";
    return out;
  });
  const Playback r = play(path);
  std::filesystem::remove(path);
  EXPECT_EQ(r.status, 0) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Replays, GoldenGame, ::testing::ValuesIn(GOLDEN),
                         [](const ::testing::TestParamInfo<Golden>& case_info) { return std::string(case_info.param.name); });

}  // namespace
