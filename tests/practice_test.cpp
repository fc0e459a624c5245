// Practice runs: their options, their start, their replays, and the best score they never touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/practice_rewind.h"
#include "common/replay.h"
#include "common/run.h"
#include "common/timeline.h"
#include "state_hash.h"

namespace {
namespace fs = std::filesystem;
using namespace vormix::frontend;
namespace frontend = vormix::frontend;
using vormix::testing::Outcome;
using vormix::testing::ScratchDir;

Outcome vormix_run(const std::string& args) { return vormix::testing::run_program_line("--headless " + args); }

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A DOS directory whose VORMIX.EXE holds `best`.
struct DosDirectory {
  ScratchDir scratch{"practice"};
  explicit DosDirectory(int16_t best) { std::ofstream(scratch / "VORMIX.EXE", std::ios::binary) << fresh_program_file(best); }
  std::string dir() const { return scratch.string(); }
  std::string program() const { return file_text(scratch / "VORMIX.EXE"); }
};

std::string state_field(const std::string& dump, const std::string& name) {
  const size_t at = dump.find("\"" + name + "\": ");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 4;
  return dump.substr(from, dump.find_first_of(",\n}", from) - from);
}

TEST(PracticeOptions, BadValuesAreOneLineUsageErrors) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--level 5", "--level is for --practice"},
      {"--lives 2", "--lives is for --practice"},
      {"--practice --level 0", "--level"},
      {"--practice --level 256", "--level"},
      {"--practice --level five", "--level"},
      {"--practice --lives 0", "--lives"},
      {"--practice --lives 8", "--lives"},
      {"--practice --level", "--level"},
      {"--practice --level --lives 2", "--level: "},
      {"--practice --start 2", "--start cannot be given with it"},
      {"--practice --play x.vrp", "--practice cannot be given with --play"},
  };
  for (const Case& c : cases) {
    const Outcome o = vormix_run(std::string("--frames 1 ") + c.args);
    EXPECT_EQ(o.status, 2) << c.args << ": " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.args << ": " << o.err;
    EXPECT_TRUE(o.out.empty()) << c.args << ": nothing ran";
  }
}

// The game's own start is a practice start at level 1 with 3 men: the same run, state for state.
TEST(PracticeRun, AtLevel1With3MenIsTheGamesOwnStart) {
  const DosDirectory dos(10);
  const std::string common = "--dir " + dos.dir() + " --seed 9 --keys 150:left,400:up --frames 900 --record ";
  ASSERT_EQ(vormix_run(common + (dos.scratch / "game.vrp").string() + " --start 1").status, 0);
  ASSERT_EQ(vormix_run(common + (dos.scratch / "practice.vrp").string() + " --practice").status, 0);
  std::string game = file_text(dos.scratch / "game.vrp");
  const std::string practice = file_text(dos.scratch / "practice.vrp");
  // Only the marks differ.
  game.replace(0, game.find('\n'), "VORMIX-REPLAY 3");
  game.insert(game.find("high-score 10\n") + 14, "practice 1 3\n");
  EXPECT_EQ(practice, game);
}

TEST(PracticeRun, StartsAtItsLevelWithItsMen) {
  const DosDirectory dos(10);
  struct Case {
    int level, lives;
  };
  for (const Case c : {Case{2, 1}, Case{9, 7}, Case{255, 4}}) {
    const std::string what = "level " + std::to_string(c.level) + ", " + std::to_string(c.lives) + " men";
    const fs::path dump = dos.scratch / "state.json";
    const Outcome o = vormix_run("--dir " + dos.dir() + " --seed 4 --frames 120 --practice --level " +
                                 std::to_string(c.level) + " --lives " + std::to_string(c.lives) + " --dump-state " +
                                 dump.string());
    ASSERT_EQ(o.status, 0) << what << ": " << o.err;
    const std::string state = file_text(dump);
    EXPECT_EQ(state_field(state, "level"), std::to_string(c.level)) << what;
    EXPECT_EQ(state_field(state, "lives"), std::to_string(c.lives)) << what;
    EXPECT_EQ(state_field(state, "score"), "0") << what;
  }
}

// A practice run that beats the best score leaves VORMIX.EXE as it was, byte for byte, where the
// same play in a game raises it; its replay says it was practice and plays back.
TEST(PracticeRun, NeverRaisesTheBestScore) {
  const std::string play = " --seed 3 --frames 900";
  const DosDirectory game_dos(1);
  const std::string before = game_dos.program();
  ASSERT_EQ(vormix_run("--dir " + game_dos.dir() + play + " --keys 50:1,150:left,400:up").status, 0);
  EXPECT_NE(game_dos.program(), before) << "the game's play beats a best of 1";

  const DosDirectory dos(1);
  const fs::path dump = dos.scratch / "state.json";
  const fs::path vrp = dos.scratch / "practice.vrp";
  const Outcome o = vormix_run("--dir " + dos.dir() + play + " --keys 150:left,400:up --practice --level 3 --lives 2" +
                               " --dump-state " + dump.string() + " --record " + vrp.string());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string state = file_text(dump);
  EXPECT_GT(std::stoi(state_field(state, "score")), 1) << state;
  EXPECT_EQ(state_field(state, "high_score"), state_field(state, "score")) << "the game itself saw a new best";
  EXPECT_EQ(dos.program(), before);
  EXPECT_NE(o.out.find("A practice run: nothing it scores is kept"), std::string::npos) << o.out;

  const std::string replay = file_text(vrp);
  EXPECT_EQ(replay.rfind("VORMIX-REPLAY 3\n", 0), 0u) << replay;
  EXPECT_NE(replay.find("\nhigh-score 1\npractice 3 2\n"), std::string::npos) << replay;
  const Outcome back = vormix_run("--play " + vrp.string());
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("A replay of a practice run"), std::string::npos) << back.out;
  EXPECT_EQ(dos.program(), before);
}

// Without the mark the same input is another game: the replay's practice line is what starts it.
TEST(PracticeRun, ItsReplayWithoutTheMarkDoesNotMatch) {
  const DosDirectory dos(10);
  const fs::path vrp = dos.scratch / "practice.vrp";
  ASSERT_EQ(vormix_run("--dir " + dos.dir() + " --seed 3 --frames 400 --practice --level 7 --record " + vrp.string())
                .status,
            0);
  std::string text = file_text(vrp);
  text.erase(text.find("practice 7 3\n"), 13);
  std::ofstream(dos.scratch / "unmarked.vrp") << text;
  EXPECT_EQ(vormix_run("--play " + (dos.scratch / "unmarked.vrp").string()).status, 3);
}

struct QuietHost final : vormix::platform::Host {
  void before_advance(vormix::platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

struct Return {
  uint64_t at, to;
};

// A practice run recorded to `vrp` that, holding the rewind key, goes back at each of `returns`
// four periods a step; the final state hash.
uint64_t practice_with_returns(const DosDirectory& dos, const fs::path& vrp, const std::vector<Return>& returns) {
  Run r;
  r.options.dir = dos.dir();
  r.options.seed = 21;
  r.options.practice = PracticeStart{2, 3};
  r.options.start = 1;
  r.options.frames = 1500;
  r.options.record = vrp.string();
  std::string error;
  EXPECT_TRUE(parse_key_script("150:left,400:up,560:right,650:down,900:left,1050:up", r.options.keys, error)) << error;
  QuietHost host;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](Run&, int&) -> vormix::platform::Host* { return &host; };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  uint64_t end_hash = 0;
  hooks.ran = [&](Run& done, double) { end_hash = vormix::state_hash(*done.session.program); };
  PracticeRewind rewind;
  size_t next = 0;
  hooks.parked = [&](Run& run) {
    practice_note(rewind, run);
    if (next == returns.size() || run.parking.retrace < returns[next].at) return;
    while (run.parking.retrace > returns[next].to && practice_step_back(rewind, run, 4)) {
    }
    practice_release(rewind, run);
    // The player does something else this time.
    vormix::platform::machine_queue_key(run.session.program->machine,
                                        vormix::platform::retrace_start(run.parking.retrace + 5), {0x4d, 0});
    ++next;
  };
  EXPECT_EQ(run(r, hooks), 0);
  EXPECT_EQ(next, returns.size());
  return end_hash;
}

// The rewinds are part of the record: the replay plays back to its final state, and the same run
// without them ends elsewhere.
TEST(PracticeRun, AReplayWithRewindsPlaysBackToItsEnd) {
  const DosDirectory dos(10);
  const fs::path straight = dos.scratch / "straight.vrp", rewound = dos.scratch / "rewound.vrp";
  const uint64_t straight_end = practice_with_returns(dos, straight, {});
  const uint64_t rewound_end = practice_with_returns(dos, rewound, {{700, 520}, {1200, 1090}, {1210, 1200}});
  EXPECT_NE(rewound_end, straight_end);

  const std::string text = file_text(rewound);
  Replay r;
  std::string error;
  ASSERT_TRUE(parse_replay(text, r, error)) << error;
  ASSERT_EQ(r.rewinds.size(), 3u) << text;
  EXPECT_EQ(r.rewinds[0].at, 700u);
  EXPECT_LE(r.rewinds[0].to, 520u);
  EXPECT_GT(r.rewinds[0].to, 500u);
  EXPECT_EQ(r.final_hash, rewound_end);
  // Each return kept the keys pressed before it; the keys of the script after it came again.
  EXPECT_GT(r.rewinds[0].kept, 0u);
  EXPECT_LT(r.rewinds[0].kept, r.rewinds[0].events);
  EXPECT_GT(r.events.size(), replay_history(r).events.size());

  for (const fs::path& vrp : {straight, rewound}) {
    const Outcome o = vormix_run("--play " + vrp.string());
    EXPECT_EQ(o.status, 0) << vrp << ": " << o.err;
  }
  // A return that kept less of the record is another run.
  const ReplayRewind& last = r.rewinds.back();
  const std::string line = "rewind " + std::to_string(last.at) + " " + std::to_string(last.to) + " ";
  std::string other = text;
  ASSERT_NE(other.find(line + std::to_string(last.kept) + "\n"), std::string::npos) << text;
  other.replace(other.find(line), line.size() + std::to_string(last.kept).size(), line + std::to_string(last.kept - 1));
  std::ofstream(dos.scratch / "other.vrp") << other;
  const Outcome o = vormix_run("--play " + (dos.scratch / "other.vrp").string());
  EXPECT_EQ(o.status, 3) << o.err;
}

// The checks recorded in a stretch a return left behind are checked too, by playing that stretch
// again: one that does not hold makes the playback differ, though the straight run the returns
// left never passes it.
TEST(PracticeRun, AWrongCheckInAStretchLeftBehindMakesThePlaybackDiffer) {
  const DosDirectory dos(10);
  const fs::path rewound = dos.scratch / "rewound.vrp";
  practice_with_returns(dos, rewound, {{700, 520}, {1200, 1090}});
  const std::string text = file_text(rewound);
  Replay r;
  std::string error;
  ASSERT_TRUE(parse_replay(text, r, error)) << error;
  ASSERT_EQ(r.rewinds.size(), 2u) << text;
  // The check at 600 was taken before the return from 700 to about 520, and again after it.
  const size_t first_return = text.find("\nrewind 700 ");
  const size_t left_behind = text.find("\ncheck 600 ");
  ASSERT_LT(left_behind, first_return) << text;
  ASSERT_NE(text.find("\ncheck 600 ", first_return), std::string::npos) << text;
  const std::vector<ReplayCheck> straight = replay_history(r).checks;
  ASSERT_EQ(std::count_if(straight.begin(), straight.end(), [](const ReplayCheck& c) { return c.retrace == 600; }), 1);

  std::string wrong = text;
  const size_t digit = left_behind + std::string("\ncheck 600 ").size();
  wrong[digit] = wrong[digit] == '0' ? '1' : '0';
  std::ofstream(dos.scratch / "wrong.vrp") << wrong;
  const Outcome o = vormix_run("--play " + (dos.scratch / "wrong.vrp").string());
  EXPECT_EQ(o.status, 3) << o.err;
  EXPECT_NE(o.err.find("in the stretch the return in display period 700 left behind, the first check that differs is "
                       "at retrace 600"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(vormix_run("--play " + rewound.string()).status, 0);
}

// Held down long in a long run, the rewind goes back ten seconds and no further; the moments it
// keeps stay within their ring however long the run.
TEST(PracticeRun, TheRewindReachesTenSecondsBackInBoundedMemory) {
  const DosDirectory dos(10);
  frontend::Run r;
  r.options.dir = dos.dir();
  r.options.seed = 5;
  r.options.practice = PracticeStart{1, 7};
  r.options.start = 1;
  r.options.frames = 40000;  // some 11 minutes, through games and titles
  std::string error;
  EXPECT_TRUE(parse_key_script("150:left,400:up,2000:1,9000:1,20000:1,30000:1", r.options.keys, error)) << error;
  QuietHost host;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](frontend::Run&, int&) -> vormix::platform::Host* { return &host; };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  PracticeRewind rewind;
  size_t most_bytes = 0;
  uint64_t from = 0, to = 0;
  hooks.parked = [&](frontend::Run& run) {
    practice_note(rewind, run);
    most_bytes = std::max(most_bytes, timeline_bytes(rewind.timeline));
    if (from != 0 || run.parking.retrace < 39000) return;
    from = run.parking.retrace;
    while (practice_step_back(rewind, run, 4)) {
    }
    to = run.parking.retrace;
    practice_release(rewind, run);
  };
  EXPECT_EQ(run(r, hooks), 0);
  EXPECT_EQ(from - to, REWIND_REACH);
  EXPECT_LE(rewind.timeline.moments.size(), rewind.timeline.capacity);
  ::testing::Test::RecordProperty("rewind_ring_bytes", std::to_string(most_bytes));
  EXPECT_LT(most_bytes, size_t{16} << 20) << most_bytes << " bytes";
}

}  // namespace
