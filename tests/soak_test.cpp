// The soak: random input through every state with the invariants checked at every frame, and
// the checks themselves seen to catch what they are for.
#include "soak/soak.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "driver/driver.h"
#include "test_support.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

class SoakTest : public ::testing::Test {
 protected:
  // Options not set here keep their defaults, so a run is fixed by its seed and length.
  SoakResult soak(uint64_t seed, uint64_t periods) {
    SoakOptions o;
    o.seed = seed;
    o.display_periods = periods;
    o.directory = dir.string();
    return run_soak(o);
  }
  // Must be declared before dir: members are initialised in order of declaration, and dir is
  // copied from scratch.path.
  const testing::ScratchDir scratch{"soak"};
  const fs::path dir = scratch.path;
};

// About a minute under the sanitizers.
TEST_F(SoakTest, ShortSoakHoldsEveryInvariantThroughEveryState) {
  // A soak without failures proves little if it never reached some state, so the checks after the
  // failure count demand that each kind of event really happened under this seed.
  const SoakResult r = soak(6, 300'000);
  EXPECT_EQ(r.failure_count, 0u) << soak_summary(r);
  EXPECT_GE(r.display_periods, 300'000u);
  EXPECT_GT(r.frames_checked, r.display_periods / 2) << "a check at every flip";
  // One counter per state and one per kind of game; a single zero means that part went unchecked.
  for (uint64_t frames : r.frames) EXPECT_GT(frames, 0u) << soak_summary(r);
  for (uint64_t games : r.games) EXPECT_GT(games, 0u) << soak_summary(r);
  EXPECT_GE(r.programs, 2u) << "a quit on the title, then a new program";
  EXPECT_GT(r.title_quits, 0u);
  EXPECT_GT(r.games_cut_short, 0u);
  EXPECT_GT(r.lives_lost, 0u);
  EXPECT_GT(r.turn_changes, 0u);
  EXPECT_GT(r.keys_dropped, 0u) << "bursts overflow the keyboard buffer";
  EXPECT_GT(r.stick_moves, 0u);
  EXPECT_GT(r.joystick_programs, 0u);
  EXPECT_EQ(r.high_score, r.best_score) << "the best score reached is the one kept";
}

// The first program opens with the recorded game that reaches level 13 and plays on from there:
// the short pill times that run below 0, fruit drawn at random, the fastest monsters.
TEST_F(SoakTest, SoakGoesOnFromARecordedGameInFarLevels) {
  // Built by hand because the fixture's soak() has no way to pass openings.
  SoakOptions o;
  o.seed = 3;
  o.display_periods = 100'000;
  o.directory = dir.string();
  o.openings = {std::string(VORMIX_TEST_DATA) + "/replays/level_13.vrp"};
  const SoakResult r = run_soak(o);
  EXPECT_EQ(r.failure_count, 0u) << soak_summary(r);
  EXPECT_GE(r.opened_programs, 1u);
  EXPECT_GE(r.best_level, 13) << soak_summary(r);
  // Reaching level 13 from level 1 means clearing 12 levels.
  EXPECT_GE(r.levels_cleared, 12u);
}

// The runs share the fixture's directory, so the first two agree only if what one leaves there
// does not affect the next. The other seed must give another digest, which rules out a digest that
// ignores the input.
TEST_F(SoakTest, TheSameSeedSoaksTheSameWay) {
  const SoakResult a = soak(11, 10'000);
  const SoakResult b = soak(11, 10'000);
  const SoakResult c = soak(12, 10'000);
  EXPECT_EQ(a.failure_count, 0u) << soak_summary(a);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.keys_sent, b.keys_sent);
  EXPECT_EQ(a.frames_checked, b.frames_checked);
  EXPECT_NE(a.digest, c.digest);
}

// A program in the middle of a one-player game, taken at a page flip.
std::unique_ptr<Program> program_in_play(const fs::path& dir) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program runs.
  std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << fresh_program_file(10);
  struct Snapshot final : platform::Host {
    explicit Snapshot(Program& p) : program(p) {}
    // Queues the key once only, at the first advance, for the tenth retrace; 0x4B with character 0
    // is the BIOS code of the left arrow key.
    void before_advance(platform::Machine& m, uint64_t) override {
      if (!steered) platform::machine_queue_key(m, platform::retrace_start(10), {0x4B, 0});  // left
      steered = true;
    }
    // The first frame after a dot has been eaten.
    void page_shown(platform::Machine&) override {
      // Copies the whole program the first time the conditions hold and then leaves the copy
      // alone, while the original plays on to its end.
      if (!copy && program.phase == Phase::game && program.game.dots_left < DOTS_PER_LEVEL)
        copy = std::make_unique<Program>(program);
    }
    Program& program;
    bool steered = false;
    std::unique_ptr<Program> copy;
  };
  auto p = testing::make_program();
  attach_dos_directory(p->machine.dos, dir.string());
  p->start_game = 1;
  Snapshot host(*p);
  p->machine.host = &host;
  // The queued end makes run_program return; without it the game would have no set end.
  platform::machine_queue_end(p->machine, platform::retrace_start(1000));
  run_program(*p, {}, 1234);
  // The move is needed because host.copy is a member, which a return does not move by itself, and
  // a unique_ptr cannot be copied. The result is null if no flip met the conditions, so the caller
  // has to check it.
  return std::move(host.copy);
}

TEST_F(SoakTest, FrameChecksCatchWhatTheyAreFor) {
  const std::unique_ptr<Program> in_play = program_in_play(dir);
  ASSERT_NE(in_play, nullptr);
  ASSERT_EQ(in_play->phase, Phase::game);
  ASSERT_LT(in_play->game.dots_left, DOTS_PER_LEVEL) << "some dots eaten";
  // The untouched snapshot must report nothing; otherwise a fault found below could have been
  // there before the case made its change.
  EXPECT_EQ(frame_faults(*in_play), std::vector<std::string>{});
  EXPECT_EQ(dots_in_background_page(*in_play), in_play->game.dots_left);

  struct Case {
    const char* fault;
    std::function<void(Program&)> make;
    // Part of the expected message, enough to tell which check spoke up.
    const char* reported;
  };
  const Case cases[] = {
      {"a dot gone from the page only",
       [](Program& p) { p.machine.ega.vram[static_cast<size_t>(2 * platform::PAGE_BYTES + 967 + 280)] = 0; },
       "dots and pills in the background page"},
      {"a dot counted twice", [](Program& p) { --p.game.dots_left; }, "dots and pills in the background page"},
      {"the other player's page", [](Program& p) { p.game.background_page = PAGE_3; }, "background_page"},
      {"a drawing outside a page", [](Program& p) { p.machine.ega.out_of_page_accesses = 1; }, "outside a page"},
      {"lives beyond reach", [](Program& p) { p.game.lives = 11; }, "lives 11"},
      {"level 0", [](Program& p) { p.game.level = 0; }, "level 0"},
      {"a fifth pill", [](Program& p) { p.game.pill_flags = 16; }, "pill_flags 16"},
      {"a shift of 8", [](Program& p) { p.actors.shift[HERO] = 8; }, "the hero's shift 8"},
      {"a monster's unknown mode", [](Program& p) { p.actors.mode[2] = 3; }, "monster 2's mode 3"},
      {"a monster at speed 3", [](Program& p) { p.actors.speed[1] = 3; }, "monster 1's speed 3"},
      {"the hero at speed 2", [](Program& p) { p.actors.speed[HERO] = 2; }, "the hero's speed 2"},
      {"a direction code 5", [](Program& p) { p.actors.move_dir[0] = 5; }, "monster 0's move_dir 5"},
      {"between rows and columns",
       [](Program& p) {
         // One pixel row down and three pixels to the right, so the hero is off the grid in both
         // directions at once. Being off in one direction is normal while moving along a corridor.
         p.actors.pos[HERO] = 5139 + 40;
         p.actors.shift[HERO] = 3;
       },
       "aligned neither way"},
      {"below the maze", [](Program& p) { p.actors.pos[3] = 7580; }, "monster 3's block leaves the maze"},
      {"past the page", [](Program& p) { p.actors.pos[3] = 7600; }, "reaches past its page"},
      {"a keyboard pointer off its words", [](Program& p) { p.machine.keyboard.head = 0x1F; }, "keyboard buffer pointer"},
      {"no second player", [](Program& p) { p.game.current_player = 1; }, "current_player 1"},
  };
  for (const Case& c : cases) {
    // Each case spoils its own copy, so faults do not pile up from one case to the next.
    auto p = std::make_unique<Program>(*in_play);
    c.make(*p);
    const std::vector<std::string> faults = frame_faults(*p);
    // The messages are joined and searched because one change may upset several checks; the case
    // asks only that the expected one is among them.
    std::string all;
    for (const std::string& f : faults) all += f + "; ";
    EXPECT_NE(all.find(c.reported), std::string::npos) << c.fault << ": " << all;
  }
}

}  // namespace
}  // namespace vormix::frontend
