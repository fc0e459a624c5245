// Programs for the benchmarks: a game in progress, a whole run headless, and a host that counts
// the pictures shown and can end the run.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/dos_directory.h"
#include "display/drawing.h"
#include "game/setup.h"
#include "platform/machine.h"
#include "program.h"
#include "shell/random.h"
#include "shell/timer.h"

namespace vormix::bench {

// Counts the pictures shown; from `end_after` on (0: never) it ends the run.
struct CountingHost final : platform::Host {
  uint64_t pictures = 0;
  uint64_t end_after = 0;
  bool end_when_title_returns = false;
  const Program* program = nullptr;
  bool game_seen = false;
  void before_advance(platform::Machine&, uint64_t) override {}
  void page_shown(platform::Machine& m) override {
    ++pictures;
    if (program != nullptr && program->phase == Phase::game) game_seen = true;
    const bool title_back = end_when_title_returns && game_seen && program->phase == Phase::title;
    if ((end_after != 0 && pictures >= end_after) || title_back) platform::machine_queue_end(m, m.cycles);
  }
};

// A demonstration game just set up, as the driver leaves it before its play loop. A plain copy
// of a program would leave its timer vector on the original: copy_state (snapshot.h) copies one.
inline std::unique_ptr<Program> demo_game(uint16_t seed = 1234) {
  auto p = std::make_unique<Program>();
  platform::machine_reset(p->machine);
  seed_random(*p, seed);
  enter_graphics_mode(*p);
  install_timer_handler(*p);
  p->player_count = 0;
  p->phase = Phase::game;
  new_game(*p, 0);
  return p;
}

// A DOS directory holding a fresh VORMIX.EXE, for whole runs.
struct DosDirectory {
  std::filesystem::path path;
  DosDirectory() {
    path = std::filesystem::temp_directory_path() / ("vormix-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    reset();
  }
  // A fresh high score again: a run writes back what its games raised it to.
  void reset() const { std::ofstream(path / "VORMIX.EXE", std::ios::binary) << frontend::fresh_program_file(10); }
  ~DosDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A host that lets the machine run as fast as it can and throws the sound away.
struct QuietHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

// The golden game the seek benchmarks play.
inline std::string level_13_replay() { return std::string(VORMIX_SOURCE_DIR) + "/tests/replays/level_13.vrp"; }

}  // namespace vormix::bench
