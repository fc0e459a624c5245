// Faults from outside: termination signals at random moments of a game end the program cleanly
// with the high score written and the text screen printed; SIGKILL at any moment leaves
// VORMIX.EXE with its old word or its new one, never anything between, never half a file, and
// nothing else behind; names swapped inside the DOS directory while the game writes never lead
// it to a file outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/dos_drive.h"
#include "common/dos_open.h"
#include "common/dos_open_posix.h"
#include "common/os.h"
#include "common/settings_file.h"
#include "shell/high_score.h"
#include "test_support.h"

namespace vormix {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::contents;
using testing::Outcome;
using testing::write_file;

constexpr const char* NOTICE = "THANK YOU FOR PLAYING VORMIX MAN";

int16_t word_of(const std::string& file) {
  return static_cast<int16_t>(static_cast<uint8_t>(file[file.size() - 2]) | static_cast<uint8_t>(file.back()) << 8);
}

// Whether the running program has its handlers for SIGINT, SIGTERM and SIGHUP in place.
bool stop_handlers_installed(pid_t pid) {
  std::error_code ec;
  if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != fs::canonical(VORMIX_BINARY, ec)) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
    const unsigned long long wanted = 1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1);
    return (caught & wanted) == wanted;
  }
  return false;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "DOS");
    env = {{"HOME", dir.string()}, {"PATH", "/usr/bin:/bin"}};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(name)) env[name] = v;
  }
  fs::path program_file() const { return dir / "DOS" / "VORMIX.EXE"; }
  void sleep_some(std::chrono::microseconds longest) {
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int64_t>(0, longest.count())(random)));
  }

  const testing::ScratchDir scratch{"fault"};
  const fs::path dir = scratch.path;
  std::map<std::string, std::string> env;
  std::mt19937_64 random{20261221};  // the moments are random, the series of them is not
};

// Steering keys every few display periods and a "1" now and then, so that whenever a game has
// ended the title starts the next at once: the program is nearly always in a game.
std::string endless_games() {
  std::mt19937 pick(7);
  const char* keys[] = {"up", "down", "left", "right", "1"};
  std::string list;
  for (int k = 1; k <= 9000; ++k) {
    if (!list.empty()) list += ',';
    list += std::to_string(30 * k) + ":" + keys[pick() % 5];
  }
  return list;
}

TEST_F(FaultTest, TerminationSignalsInAGameEndCleanlyWithTheHighScoreWritten) {
  const std::string keys = endless_games();
  int in_a_game = 0, raised = 0, runs = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE("signal " + std::to_string(signal) + ", run " + std::to_string(run));
      write_file(program_file(), frontend::fresh_program_file(0));
      const std::string before = contents(program_file());
      const fs::path dump = dir / "state.json";
      fs::remove(dump);
      Child c = testing::spawn_program({"--headless", "--dir", (dir / "DOS").string(), "--seed", std::to_string(run),
                                        "--start", "1", "--keys", keys, "--dump-state", dump.string()},
                                       env);
      ASSERT_GT(c.pid, 0);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!stop_handlers_installed(c.pid) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      ASSERT_TRUE(stop_handlers_installed(c.pid)) << testing::finish_program(c).err;
      sleep_some(std::chrono::milliseconds(1000));
      kill(c.pid, signal);
      const Outcome o = testing::finish_program(c);
      ++runs;

      ASSERT_FALSE(o.hung);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      EXPECT_NE(o.out.find(NOTICE), std::string::npos) << o.out;
      std::ifstream in(dump);
      const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
      ASSERT_FALSE(state.is_discarded()) << "the state at the end was dumped";
      // A game cut short raises the high score to its score before the word is written.
      const bool game = state["phase"] == "game";
      const int score = state["score"].get<int>();
      int16_t expected = state["high_score"].get<int16_t>();
      if (game && score > expected) expected = static_cast<int16_t>(score);
      const std::string after = contents(program_file());
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(after.substr(0, after.size() - 2), before.substr(0, before.size() - 2));
      EXPECT_EQ(word_of(after), expected);
      ASSERT_TRUE(state.contains("high_score_saved"));
      EXPECT_EQ(state["high_score_saved"], word_of(after)) << "the dump tells the word in the file";
      in_a_game += game ? 1 : 0;
      raised += word_of(after) > 0 ? 1 : 0;
    }
  }
  EXPECT_GE(in_a_game, runs / 2) << "the signals came during games";
  EXPECT_GT(raised, 0) << "some games had scored";
  std::printf("%d runs: %d ended in a game, %d raised the high score\n", runs, in_a_game, raised);
}

TEST_F(FaultTest, KillingTheProgramLeavesTheOldOrTheNewWord) {
  const std::vector<std::string> args = {"--headless", "--dir", (dir / "DOS").string(), "--seed", "1234",
                                         "--start",    "1",     "--keys",               "10:left", "--frames", "500"};
  const std::string old_file = frontend::fresh_program_file(0);
  write_file(program_file(), old_file);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::run_program(args, env).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string new_file = contents(program_file());
  ASSERT_NE(new_file, old_file) << "the run raises the high score";

  int kept_old = 0, got_new = 0;
  for (int run = 0; run < 30; ++run) {
    write_file(program_file(), old_file);
    Child c = testing::spawn_program(args, env);
    ASSERT_GT(c.pid, 0);
    // Over the whole run and a little beyond, the write at its very end included.
    sleep_some(took + took / 4);
    kill(c.pid, SIGKILL);
    testing::finish_program(c);
    const std::string after = contents(program_file());
    EXPECT_TRUE(after == old_file || after == new_file) << "run " << run;
    kept_old += after == old_file;
    got_new += after == new_file;
  }
  std::printf("30 kills: %d left the old word, %d the new one\n", kept_old, got_new);
}

// The write itself, hammered: a process writes two words in turn, 0000h and FFFFh, for as long
// as it lives, and is killed at random moments. A torn write would leave 00FFh or FF00h. The
// second file's word lies just past its first 4 KiB page. (A word that straddles two pages, in a
// file one byte longer than a multiple of 4 KiB, can be cut: the kernel may stop a write between
// pages for a kill.)
TEST_F(FaultTest, KillingAWriteLeavesOneWordOrTheOther) {
  for (const size_t size : {size_t{39}, size_t{4098}}) {
    SCOPED_TRACE("a file of " + std::to_string(size) + " bytes");
    std::string start = frontend::fresh_program_file(0);
    start.insert(start.size() - 2, std::string(size - start.size(), 'x'));
    int zeros = 0, ones = 0;
    for (int run = 0; run < 60; ++run) {
      write_file(program_file(), start);
      const pid_t pid = fork();
      if (pid == 0) {
        auto p = testing::make_program();
        frontend::attach_dos_directory(p->machine.dos, (dir / "DOS").string());
        read_high_score(*p);
        for (uint32_t i = 1;; ++i) {
          p->game.high_score = (i & 1) != 0 ? int16_t{-1} : int16_t{0};
          write_high_score(*p);
        }
      }
      ASSERT_GT(pid, 0);
      // Once it is writing, at a random moment.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (word_of(contents(program_file())) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      sleep_some(std::chrono::microseconds(2000));
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      const std::string after = contents(program_file());
      ASSERT_EQ(after.size(), size);
      EXPECT_EQ(after.substr(0, size - 2), start.substr(0, size - 2));
      const int16_t word = word_of(after);
      EXPECT_TRUE(word == 0 || word == -1) << "run " << run << ": " << word;
      zeros += word == 0;
      ones += word == -1;
    }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(ones, 0);
  }
}

// A first run killed while it makes the data directory's VORMIX.EXE leaves no file or a whole one;
// the next run plays on whatever it left.
TEST_F(FaultTest, KillingAFirstRunLeavesNoFileOrAWholeOne) {
  env["XDG_DATA_HOME"] = (dir / "xdg").string();
  const fs::path file = dir / "xdg" / "vormix-man" / "VORMIX.EXE";
  const std::vector<std::string> args = {"--headless", "--seed", "1", "--frames", "30"};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::run_program(args, env).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string whole = frontend::fresh_program_file(10);
  ASSERT_EQ(contents(file), whole);
  for (int run = 0; run < 30; ++run) {
    fs::remove_all(dir / "xdg");
    Child c = testing::spawn_program(args, env);
    ASSERT_GT(c.pid, 0);
    sleep_some(took);
    kill(c.pid, SIGKILL);
    testing::finish_program(c);
    EXPECT_TRUE(!fs::exists(file) || contents(file) == whole) << "run " << run;
    const Outcome next = testing::run_program(args, env);
    EXPECT_EQ(next.status, 0);
    EXPECT_NE(next.out.find(NOTICE), std::string::npos);
    EXPECT_EQ(contents(file), whole);
  }
}

// The settings write-back killed at any moment, even with its new file complete and not yet in
// the old one's place, leaves the old file whole or the new one. Nothing is left beside it but,
// when the kill falls between naming the new file and renaming it, that file, which the next
// write-back removes.
TEST_F(FaultTest, KillingASettingsWriteBackLeavesOneWholeFileAndNothingElse) {
  const fs::path conf = dir / "config" / "vormix.conf";
  fs::create_directories(conf.parent_path());
  const std::string comment = "# " + std::string(200 * 1024, '-') + "\n";
  const std::string old_text = comment + "[window]\nvolume = 10\n";
  const auto beside = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(conf.parent_path()))
      if (e.path() != conf) names.push_back(e.path().filename().string());
    return names;
  };
  const auto only_the_file = [&] { return fs::exists(conf) && beside().empty(); };

  write_file(conf, old_text);
  const pid_t writer = fork();
  if (writer == 0) {
    std::string error;
    frontend::os_replace_file(conf.string(), std::string(8 << 20, '#'), [] { return raise(SIGKILL) == 0; }, error);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(contents(conf), old_text);
  EXPECT_TRUE(only_the_file()) << "killed with its new file complete";

  // Write-backs in a loop, killed at random moments.
  const std::string texts[2] = {comment + "[window]\nvolume = 20\n", comment + "[window]\nvolume = 30\n"};
  int whole = 0, named = 0;
  for (int run = 0; run < 30; ++run) {
    write_file(conf, old_text);
    const pid_t loop = fork();
    if (loop == 0) {
      for (int n = 0;; ++n) {
        std::string message;
        frontend::write_window_settings(conf.string(), {{"volume", n % 2 ? "30" : "20"}}, message);
      }
    }
    sleep_some(std::chrono::milliseconds(30));
    kill(loop, SIGKILL);
    waitpid(loop, &status, 0);
    const std::string after = contents(conf);
    EXPECT_TRUE(after == old_text || after == texts[0] || after == texts[1]) << "run " << run;
    whole += after == old_text || after == texts[0] || after == texts[1];
    const std::vector<std::string> left = beside();
    EXPECT_LE(left.size(), 1u) << "run " << run;
    for (const std::string& name : left) {
      EXPECT_EQ(name.rfind("vormix.conf.new-" + std::to_string(loop) + "-", 0), 0u) << name;
      EXPECT_TRUE(contents(conf.parent_path() / name) == texts[0] || contents(conf.parent_path() / name) == texts[1]);
    }
    named += !left.empty();
    std::string message;
    ASSERT_EQ(frontend::write_window_settings(conf.string(), {{"volume", "20"}}, message), frontend::WriteBack::written)
        << message;
    EXPECT_TRUE(only_the_file()) << "the next write-back leaves nothing beside it";
  }
  std::printf("30 kills of the settings write-back: %d left one whole file, %d a named new file\n", whole, named);
}

// A playback keeps its DOS directory in memory: killed at any moment, it leaves nothing in the
// temporary directory, and it never makes the user data directory.
TEST_F(FaultTest, KillingAPlaybackLeavesNothingBehind) {
  fs::create_directories(dir / "tmp");
  env["TMPDIR"] = (dir / "tmp").string();
  const std::vector<std::string> args = {"--headless", "--play", std::string(VORMIX_TEST_DATA) + "/replays/two_players.vrp"};
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::run_program(args, env).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  for (int run = 0; run < 10; ++run) {
    Child c = testing::spawn_program(args, env);
    ASSERT_GT(c.pid, 0);
    sleep_some(took / 2);
    kill(c.pid, SIGKILL);
    testing::finish_program(c);
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_FALSE(fs::exists(dir / ".local")) << "no user data directory";
}

// The word a run's game wrote as it ended, from the state its dump shows: a game cut short raises
// the high score to its score first.
int16_t ended_with(const nlohmann::json& state) {
  int16_t best = state["high_score"].get<int16_t>();
  if (state["phase"] == "game" && state["score"].get<int>() > best) best = state["score"].get<int16_t>();
  return best;
}

// Two runs on one DOS directory, one on the title (where only the demonstration may raise its
// best) and one that scores, ended by a termination signal in either order: VORMIX.EXE keeps the
// higher best, whichever ends last.
TEST_F(FaultTest, TwoRunsOnOneDirectoryKeepTheHigherBestInEitherOrderOfEnding) {
  for (const bool title_ends_last : {true, false}) {
    SCOPED_TRACE(title_ends_last ? "the title run ends last" : "the title run ends first");
    write_file(program_file(), frontend::fresh_program_file(0));
    const std::string dos = (dir / "DOS").string();
    Child title = testing::spawn_program(
        {"--headless", "--dir", dos, "--seed", "5", "--dump-state", (dir / "title.json").string()}, env);
    Child scorer = testing::spawn_program({"--headless", "--dir", dos, "--seed", "1234", "--start", "1", "--keys",
                                           endless_games(), "--dump-state", (dir / "scorer.json").string()},
                                          env);
    ASSERT_GT(title.pid, 0);
    ASSERT_GT(scorer.pid, 0);
    // Long enough for both to have read the word and the scoring run to have scored.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Child& first = title_ends_last ? scorer : title;
    Child& last = title_ends_last ? title : scorer;
    kill(first.pid, SIGTERM);
    const Outcome first_end = testing::finish_program(first);
    kill(last.pid, SIGTERM);
    const Outcome last_end = testing::finish_program(last);
    EXPECT_EQ(first_end.status, 0) << first_end.err;
    EXPECT_EQ(last_end.status, 0) << last_end.err;
    const nlohmann::json runs[] = {nlohmann::json::parse(contents(dir / "title.json"), nullptr, false),
                                   nlohmann::json::parse(contents(dir / "scorer.json"), nullptr, false)};
    const int16_t bests[] = {ended_with(runs[0]), ended_with(runs[1])};
    ASSERT_NE(bests[0], bests[1]) << "one best is higher";
    const int16_t higher = std::max(bests[0], bests[1]);
    EXPECT_GT(higher, 0);
    EXPECT_EQ(word_of(contents(program_file())), higher);
    // The lower best reached the file only when it ended first, while it was the best there.
    const int lower = bests[0] < bests[1] ? 0 : 1;
    const bool lower_ended_first = (lower == 0) != title_ends_last;
    EXPECT_EQ(runs[1 - lower]["high_score_saved"], higher);
    if (lower_ended_first)
      EXPECT_EQ(runs[lower]["high_score_saved"], bests[lower]);
    else
      EXPECT_TRUE(runs[lower]["high_score_saved"].is_null()) << runs[lower]["high_score_saved"];
    std::printf("title run's best %d, scoring run's %d\n", bests[0], bests[1]);
  }
}

// An output killed while the run writes it, or at any moment before: the old file whole or the
// new one whole, and nothing else left beside it.
TEST_F(FaultTest, KillingARunLeavesEachOutputOldOrNew) {
  struct Output {
    const char* option;
    const char* name;
  };
  const Output outputs[] = {{"--record", "out.vrp"}, {"--dump-state", "out.json"}, {"--screenshot", "out.png"}};
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.option);
    fs::create_directories(dir / "out");
    const fs::path target = dir / "out" / output.name;
    const std::string old_file(200000, 'o');
    const std::vector<std::string> args = {"--headless", "--dir", (dir / "DOS").string(), "--seed", "3", "--frames",
                                           "3000", output.option, target.string()};
    const auto started = std::chrono::steady_clock::now();
    write_file(program_file(), frontend::fresh_program_file(0));
    write_file(target, old_file);
    ASSERT_EQ(testing::run_program(args, env).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::string new_file = contents(target);
    ASSERT_NE(new_file, old_file);
    int old_kept = 0, new_made = 0;
    for (int run = 0; run < 20; ++run) {
      write_file(program_file(), frontend::fresh_program_file(0));  // as the first run found it
      write_file(target, old_file);
      Child c = testing::spawn_program(args, env);
      ASSERT_GT(c.pid, 0);
      sleep_some(took + took / 4);
      kill(c.pid, SIGKILL);
      testing::finish_program(c);
      const std::string after = contents(target);
      EXPECT_TRUE(after == old_file || after == new_file) << "run " << run << ": " << after.size() << " bytes";
      old_kept += after == old_file;
      new_made += after == new_file;
      // Beside it at most the new file of a kill in the instant between its naming and its rename,
      // which the next run writing this output removes.
      int others = 0;
      for (const auto& e : fs::directory_iterator(dir / "out"))
        if (e.path() != target) {
          ++others;
          EXPECT_EQ(e.path().filename().string().rfind("." + std::string(output.name) + ".", 0), 0u) << e.path();
        }
      EXPECT_LE(others, 1) << "run " << run;
    }
    write_file(program_file(), frontend::fresh_program_file(0));
    ASSERT_EQ(testing::run_program(args, env).status, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1) << "left behind after a run";
    std::printf("%s: 20 kills, %d left the old file, %d the new one\n", output.option, old_kept, new_made);
    fs::remove_all(dir / "out");
  }
}

// VORMIX.EXE and a link EVIL -> ../victim.txt swap names as fast as they can while the game
// reads and writes its high score, with either way of resolving a path: what the game opens is
// always the program file, never the file outside, which stays as it was.
TEST_F(FaultTest, NamesSwappedWhileTheGameWritesNeverLeadOutside) {
  const fs::path victim = dir / "victim.txt";
  write_file(victim, "not a game, two bytes at the end: ..");
  const std::string victim_before = contents(victim);
  write_file(program_file(), frontend::fresh_program_file(0));
  fs::create_symlink("../victim.txt", dir / "DOS" / "EVIL");
  const int dos = open((dir / "DOS").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dos, 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) swaps += renameat2(dos, "VORMIX.EXE", dos, "EVIL", RENAME_EXCHANGE) == 0;
  });
  int writes = 0;
  for (const bool walk : {false, true}) {
    frontend::dos_open_walk_only(walk);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int16_t word = 1; std::chrono::steady_clock::now() < until; ++word) {
      auto p = testing::make_program();
      frontend::attach_dos_directory(p->machine.dos, (dir / "DOS").string());
      read_high_score(*p);
      p->game.high_score = word;
      write_high_score(*p);
      writes += p->machine.dos.writes;
    }
  }
  frontend::dos_open_walk_only(false);
  stop = true;
  swapper.join();
  close(dos);
  EXPECT_EQ(contents(victim), victim_before);
  EXPECT_GT(swaps.load(), 1000);
  EXPECT_GT(writes, 100) << "the game did write, whenever it found VORMIX.EXE";
  std::printf("%ld swaps, %d writes\n", swaps.load(), writes);
}

}  // namespace
}  // namespace vormix

namespace vormix {
namespace {

// F12's way of putting a picture into the DOS directory, hammered: SHOT0001.PNG and a link EVIL
// -> ../victim.png swap names as fast as they can, and dangling links out keep appearing where
// the next pictures would go, while pictures are made; the directory is renamed and another put
// in its place halfway. The file outside stays as it was, no new file appears outside, and every
// picture lands in the directory held from the start.
TEST_F(FaultTest, PicturesMadeWhileNamesAreSwappedNeverLeadOutside) {
  const fs::path victim = dir / "victim.png";
  write_file(victim, "a picture outside");
  fs::create_symlink("../victim.png", dir / "DOS" / "EVIL");
  frontend::DosDrive drive;
  std::string why;
  ASSERT_TRUE(frontend::open_dos_drive(drive, (dir / "DOS").string(), why)) << why;
  const int dos = open((dir / "DOS").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dos, 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    for (unsigned n = 0; !stop; ++n) {
      swaps += renameat2(dos, "SHOT0001.PNG", dos, "EVIL", RENAME_EXCHANGE) == 0;
      const std::string next = "SHOT000" + std::to_string(2 + n % 8) + ".PNG";
      // A name that is there already stays as it is.
      [[maybe_unused]] const int linked =
          symlinkat(("../made" + std::to_string(n % 8) + ".png").c_str(), dos, next.c_str());
    }
  });
  int made = 0, taken = 0;
  for (int round = 0; round < 400; ++round) {
    if (round == 200) {
      fs::rename(dir / "DOS", dir / "MOVED");
      fs::create_directory(dir / "DOS");
    }
    for (int n = 1; n <= 9; ++n) {
      const std::string name = "SHOT000" + std::to_string(n) + ".PNG";
      switch (frontend::create_in_drive(drive, name, "picture " + std::to_string(round), why)) {
        case frontend::NewFile::made: ++made; break;
        case frontend::NewFile::exists: ++taken; break;
        case frontend::NewFile::failed: ADD_FAILURE() << name << ": " << why; break;
      }
    }
    // The held directory's pictures removed again, so that names come free.
    for (const auto& e : fs::directory_iterator(dir / (round < 200 ? "DOS" : "MOVED")))
      if (e.path().filename() != "EVIL" && fs::is_regular_file(fs::symlink_status(e.path()))) fs::remove(e.path());
  }
  stop = true;
  swapper.join();
  close(dos);
  EXPECT_EQ(contents(victim), "a picture outside");
  std::vector<std::string> outside;
  for (const auto& e : fs::directory_iterator(dir)) outside.push_back(e.path().filename().string());
  std::sort(outside.begin(), outside.end());
  EXPECT_EQ(outside, (std::vector<std::string>{"DOS", "MOVED", "victim.png"}));
  EXPECT_TRUE(fs::is_empty(dir / "DOS")) << "nothing went into the new directory of that name";
  // Both ways through were taken; how often depends on how the swapper and the test share the
  // processor (a loaded machine makes few pictures).
  EXPECT_GT(made, 0);
  EXPECT_GT(taken, 0);
  std::printf("%ld swaps: %d pictures made, %d names passed over\n", swaps.load(), made, taken);
}

}  // namespace
}  // namespace vormix
