// The soak: program after program driven by seeded random input (cursor keys, "1", "2", "q",
// other keys, bursts that overflow the keyboard buffer, joystick movements, breaks) through
// every state, with the game's invariants checked at every page flip and the high-score file
// checked after every program.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program.h"

namespace vormix::frontend {

struct SoakOptions {
  uint64_t seed = 1;
  uint64_t display_periods = 100'000;  // over all programs together
  std::string directory;               // an existing DOS directory; VORMIX.EXE is made fresh there
  std::vector<std::string> openings;   // replays some programs start with, up to their first "q"
  size_t failures_kept = 20;
};

enum SoakFrameKind { SOAK_TITLE, SOAK_DEMO, SOAK_ONE_PLAYER, SOAK_TWO_PLAYERS };

struct SoakResult {
  uint64_t display_periods = 0;
  uint64_t frames_checked = 0;
  uint64_t programs = 0;
  uint64_t title_quits = 0;     // programs that ended by "q" on the title
  uint64_t breaks = 0;          // programs that ended by Ctrl+Break
  uint64_t joystick_programs = 0;  // programs started with "jon" and a stick at the port
  uint64_t opened_programs = 0;    // programs that began with a recorded game
  std::array<uint64_t, 4> frames{};  // by SoakFrameKind
  std::array<uint64_t, 3> games{};   // demonstration, one player, two players
  uint64_t games_cut_short = 0;      // ended by "q" or, the demonstration, by any key
  uint64_t levels_cleared = 0;
  uint64_t lives_lost = 0;
  uint64_t turn_changes = 0;
  uint64_t keys_sent = 0;
  uint64_t keys_dropped = 0;  // lost to a full keyboard buffer
  uint64_t stick_moves = 0;
  int16_t best_level = 0;
  int16_t best_score = 0;
  int16_t high_score = 0;  // in VORMIX.EXE at the end
  uint64_t digest = 0;     // of every program's final state: equal runs give equal digests
  uint64_t failure_count = 0;
  std::vector<std::string> failures;  // the first failures_kept, each saying where
};

SoakResult run_soak(const SoakOptions& options);
// A few lines for people: what was covered and what failed.
std::string soak_summary(const SoakResult& r);

// The invariants that one page flip's state must hold on its own; empty when it holds them all.
std::vector<std::string> frame_faults(const Program& p);
// Dots and pills still standing in the current player's background page, read from plane 3
// at the spot list's anchors as the dot eater reads them.
int dots_in_background_page(const Program& p);

}  // namespace vormix::frontend
