// The vormix program run headless, as a user would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "common/dos_directory.h"

namespace {
namespace fs = std::filesystem;

using Result = vormix::testing::Outcome;

Result run(const std::string& args) { return vormix::testing::run_program_line(args); }

// Each test gets a fixture of its own, and with it a new scratch directory, so no test sees
// another's VORMIX.EXE or dumps.
class Headless : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the file is whole before a run
  // opens it. A second call replaces whatever an earlier run left there.
  void put_program_file(int16_t score) {
    std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << vormix::frontend::fresh_program_file(score);
  }
  std::string d() const { return "--headless --dir " + dir.string(); }
  nlohmann::json dump(const std::string& name) {
    std::ifstream in(dir / name);
    return nlohmann::json::parse(in);
  }
  // scratch stands before dir because members are built in the order they are declared, and dir is
  // copied from scratch.path.
  const vormix::testing::ScratchDir scratch{"headless"};
  const fs::path dir = scratch.path;
};

// The game's own line, then one of ours saying what to do, and a status that is not success.
TEST_F(Headless, MissingProgramFilePrintsTheNotFoundLineOnTheSecondRowAndWhatToDo) {
  const Result r = run(d() + " --seed 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nPlease run VORMIX MAN from directory in which VORMIX.EXE is located\n");
  // rfind with position 0 can match only at the start, so this tests for a prefix. The directory
  // named after it depends on the user's environment, so only the two ends of the message are
  // compared.
  EXPECT_EQ(r.err.rfind("vormix: no readable VORMIX.EXE in " + dir.string() +
                            ": copy one there, or leave out --dir to play in /",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(r.err.ends_with("/vormix-man, where the first run makes one\n")) << r.err;
}

TEST_F(Headless, QuitOnTheTitlePrintsTheClosingNotice) {
  put_program_file(10);
  const Result r = run(d() + " --seed 1 --keys 30:q");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("THANK YOU FOR PLAYING VORMIX MAN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\u2554"), std::string::npos) << "box characters as UTF-8";
}

TEST_F(Headless, SameSeedAndKeysGiveTheSameStateTwice) {
  put_program_file(10);
  const std::string args = d() + " --seed 4321 --keys 100:1,400:up,500:left,550:down --frames 600 --dump-state ";
  ASSERT_EQ(run(args + (dir / "a.json").string()).status, 0);
  ASSERT_EQ(run(args + (dir / "b.json").string()).status, 0);
  const auto a = dump("a.json");
  const auto b = dump("b.json");
  EXPECT_EQ(a["state_hash"], b["state_hash"]);
  EXPECT_EQ(a["retraces"], 600);
  EXPECT_EQ(a["phase"], "game");
  EXPECT_EQ(a["player_count"], 1);
  // The file is made again so that this game differs from the first two in its seed alone,
  // whatever they wrote to it.
  put_program_file(10);
  ASSERT_EQ(run(d() + " --seed 4322 --keys 100:1,400:up,500:left,550:down --frames 600 --dump-state " +
                (dir / "c.json").string())
                .status,
            0);
  EXPECT_NE(dump("c.json")["state_hash"], a["state_hash"]) << "another seed plays another game";
}

// Every seed is taken as given, 0 as well: the run's replay names it, and the random numbers
// start from it.
TEST_F(Headless, EverySeedIsTakenAsGivenZeroToo) {
  put_program_file(10);
  std::map<std::string, nlohmann::json> random_state;
  for (const char* seed : {"0", "1", "65535"}) {
    const std::string replay = (dir / "r.vrp").string();
    ASSERT_EQ(run(d() + " --seed " + seed + " --frames 2 --record " + replay + " --dump-state " +
                  (dir / "s.json").string())
                  .status,
              0);
    std::ifstream in(replay);
    std::string header, line;
    std::getline(in, header);
    std::getline(in, line);
    EXPECT_EQ(line, std::string("seed ") + seed);
    random_state[seed] = dump("s.json")["shell"]["random_state"];
  }
  // Were 0 taken to mean a default such as 1 or 65535, one of these pairs would be equal. 65535 is
  // the largest seed accepted: 65536 is refused in the test of bad options.
  EXPECT_NE(random_state["0"], random_state["1"]);
  EXPECT_NE(random_state["0"], random_state["65535"]);
}

TEST_F(Headless, ScreenshotIsAPngOfTheShownPicture) {
  put_program_file(10);
  const std::string png = (dir / "shot.png").string();
  ASSERT_EQ(run(d() + " --seed 1 --frames 60 --screenshot " + png).status, 0);
  std::ifstream in(png, std::ios::binary);
  // The string starts as eight zero bytes, so a file too short to hold the PNG signature leaves
  // some of them and the comparison fails.
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
}

TEST_F(Headless, BadOptionsExitWithStatusTwoAndOneLine) {
  put_program_file(10);
  const std::string file = (dir / "file").string();
  std::ofstream(file) << "x";
  struct Case {
    std::string args;
    std::string names;
  };
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--seed 65536", "65536"},
      {"--seed -1", "-1"},
      {"--seed x", "x"},
      {"--keys 10", "10"},
      {"--keys 10:nokey", "nokey"},
      {"--frames abc", "abc"},
      {"--start 3", "3"},
      {"--dir " + (dir / "nowhere").string(), "nowhere"},
      {"--dir " + file, "not a directory"},
  };
  for (const Case& c : cases) {
    const Result r = run("--headless " + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.args << ": " << r.err;
    // One newline means the message is a single line, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
  }
}

TEST_F(Headless, FirstRunCreatesTheDataDirectoryWithAFreshProgramFile) {
  // No --dir is given, so the program picks its data directory itself, and XDG_DATA_HOME moves
  // that into the scratch directory, away from the user's own.
  ASSERT_EQ(vormix::testing::run_program_line("--headless --seed 1 --keys 10:q", {"XDG_DATA_HOME=" + dir.string()}).status,
            0);
  const fs::path file = dir / "vormix-man" / "VORMIX.EXE";
  ASSERT_TRUE(fs::is_regular_file(file));
  std::ifstream in(file, std::ios::binary);
  // The whole file is compared, so this also shows that quitting without a game left the new file
  // unchanged.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), vormix::frontend::fresh_program_file(10));
}

TEST_F(Headless, WithoutKeysTitleAndDemonstrationTakeTurns) {
  struct Moment {
    int frames;
    const char* phase;
  };
  // Each moment is a separate run from the start with the same seed, cut off after that many
  // frames, so the four together sample one course of events: title, demonstration, title,
  // demonstration.
  const Moment moments[] = {{2000, "title"}, {3000, "game"}, {12000, "title"}, {14000, "game"}};
  for (const Moment& m : moments) {
    put_program_file(10);
    const std::string json = (dir / "t.json").string();
    ASSERT_EQ(run(d() + " --seed 99 --frames " + std::to_string(m.frames) + " --dump-state " + json).status, 0);
    const auto state = dump("t.json");
    EXPECT_EQ(state["phase"], m.phase) << m.frames;
    // A count of 0 tells the demonstration from a game somebody started, where key 1 gives a count
    // of 1.
    EXPECT_EQ(state["player_count"], 0) << m.frames;
  }
}

TEST_F(Headless, TitleAfterATwoPlayerGameShowsBothScores) {
  put_program_file(10);
  // Player 1 eats two dots and is caught; player 2 eats nine; then q ends the game.
  const std::string keys = "30:2,160:left,175:up,210:left,673:left,688:up,723:left,1000:q";
  // The run ends 100 frames after the q, so the dump is taken once the title is back.
  ASSERT_EQ(run(d() + " --seed 5 --keys " + keys + " --frames 1100 --dump-state " + (dir / "t.json").string()).status, 0);
  const auto state = dump("t.json");
  EXPECT_EQ(state["phase"], "title");
  EXPECT_EQ(state["player_records"][0]["score"], 2);
  EXPECT_EQ(state["player_records"][1]["score"], 9);
}

// A replay far longer than any test waits for, inside the bound a replay may claim: only the
// player's stop ends it.
constexpr const char* ENDLESS_REPLAY =
    "VORMIX-REPLAY 1\nseed 4242\nstart title\nhigh-score 0\nfinal 30000000 0000000000000000\n";

// Whether the process has its stop handlers in place (the signals it catches).
bool catches_stop_signals(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      // Bit n - 1 of the mask stands for signal n: SIGHUP is 1, SIGINT 2 and SIGTERM 15, which
      // together make 0x4003. Other signals may be caught as well.
      const unsigned long long wanted = 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1);
      return (caught & wanted) == wanted;
    }
  return false;
}

TEST_F(Headless, AReplayStoppedByASignalSaysWhereItStoppedWithAStatusOfItsOwn) {
  const fs::path replay = dir / "endless.vrp";
  std::ofstream(replay) << ENDLESS_REPLAY;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    vormix::testing::Child c = vormix::testing::spawn_program(
        {"--headless", "--play", replay.string()}, {{"HOME", dir.string()}, {"XDG_CONFIG_HOME", (dir / "config").string()}});
    // kill with a pid of 0 or -1 would signal many processes instead of one, so a failed spawn has
    // to stop the test here.
    ASSERT_GT(c.pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A signal that came before the handlers were in place would end the program by default, with
    // no message and no status 4. After 20 s the wait gives up and the checks below report the
    // failure.
    while (!catches_stop_signals(c.pid) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The run under way for a moment, past its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(c.pid, signal);
    const vormix::testing::Outcome o = vormix::testing::finish_program(c);
    EXPECT_FALSE(o.hung) << signal;
    // 4 sets a stop apart from a playback that differs, which ends with 3 in the golden games'
    // test.
    EXPECT_EQ(o.status, 4) << signal << ": " << o.err;
    const std::string says = "vormix: replay " + replay.string() + " stopped at retrace ";
    EXPECT_EQ(o.err.rfind(says, 0), 0u) << signal << ": " << o.err;
    EXPECT_NE(o.err.find(" of 30000000\n"), std::string::npos) << signal << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << signal << ": " << o.err;
    // The run never reached retrace 30000000, the one the final state belongs to, so there is
    // nothing to compare and no mismatch to tell.
    EXPECT_EQ(o.err.find("does not match"), std::string::npos) << signal << ": " << o.err;
    EXPECT_NE(o.out.find("THANK YOU FOR PLAYING"), std::string::npos) << signal << ": a clean end";
  }
}

}  // namespace
