// The whole program's state: the machine substitute and the game's plain variables, grouped by
// the part of the game that owns them. Every game routine takes the Program by reference.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "codes.h"
#include "data/tables.h"
#include "platform/machine.h"

namespace vormix {

using data::Frame;
using data::TuneEntry;

// Program driver, timer tick, input and high-score store.
struct ShellState {
  int16_t joystick_option = -1;  // 1 "jon", 0 "joff", -1 detect
  uint16_t joystick_in_use = 0;
  uint16_t joystick_centre_x = 0;
  uint16_t joystick_centre_y = 0;
  uint32_t random_state = 0;

  uint16_t tick_countdown = 0;
  const TuneEntry* tune_base = data::TUNE_NONE;
  uint16_t tune_index = 0;  // bytes from tune_base; 4 per entry
  uint16_t note_ticks_left = 0;
  platform::InterruptVector old_timer_vector{};

  std::array<char, 78> high_score_path{'A', ':', '\\'};
};

// One player's game, kept across turns; the score word is also the last score on the title.
struct PlayerRecord {
  int16_t fruit_kind = 0;
  int16_t level = 0;
  int16_t fruit_trigger = 0;
  int16_t fruit_timer = 0;
  int16_t lives = 0;
  int16_t score = 0;
  int16_t dots_left = 0;
  int16_t pill_flags = 0;
};

struct GameState {
  int16_t level = 1;
  int16_t score = 0;
  int16_t high_score = 10;
  int16_t lives = 0;
  int16_t current_player = 0;
  int16_t dots_left = 0;
  int16_t fruit_kind = 0;
  int16_t fruit_trigger = 0;
  int16_t fruit_timer = 0;
  int16_t pill_timer = 0;
  int16_t pill_flags = 15;
  int16_t frame_counter = 0;
  uint16_t background_page = PAGE_2;
  uint16_t drawing_page = PAGE_0;
  std::array<PlayerRecord, 2> player_records{};
};

// Twelve parallel tables of five words, entries 0..3 the monsters and 4 the hero.
struct ActorTable {
  std::array<int16_t, 5> target_row{};
  std::array<int16_t, 5> mode{};
  std::array<int16_t, 5> speed{};
  std::array<int16_t, 5> face_colour{};
  std::array<int16_t, 5> body_colour{};
  std::array<int16_t, 5> heading{};
  std::array<int16_t, 5> move_dir{};
  std::array<int16_t, 5> shift{};
  std::array<int16_t, 5> pos{};
  std::array<const Frame*, 5> face_frames{};  // first frame of a set of four, or none
  std::array<const Frame*, 5> body_frame{};   // one frame, or none
  std::array<int16_t, 5> target_col{};
  int16_t wanted_dir = DIR_NONE;  // the hero's remembered wish
};

// The play loop's own values for the length of one game.
struct PlayLoopState {
  int16_t eat_result = 0;
  int16_t hero_col = 0;
  int16_t hero_row = 0;
  int16_t hero_x = 0;
  int16_t hero_y = 0;
  int16_t death_this_frame = 0;
  int16_t life_start_score = 0;
  int16_t monsters_eaten = 0;
  int16_t flash_threshold = 0;
  int16_t message_count = 0;
  int16_t score_visible = 1;
  int16_t message_shown = 1;
  const char* message_text = nullptr;
  int16_t last_score = 1;
  int16_t player_count = 0;
};

enum class Phase : uint8_t { startup, title, game, ended };

struct Program {
  platform::Machine machine;
  ShellState shell;
  GameState game;
  ActorTable actors;
  PlayLoopState loop;
  Phase phase = Phase::startup;
  int16_t player_count = 0;
  // A frontend's way past the first title: 0, 1 or 2 starts that game at once; -1 shows the title.
  int16_t start_game = -1;
  // A frontend's practice start: every one-player game starts at this level (1..255) with this
  // many men (1..7); a level of 0 leaves the game's own start, level 1 with 3 men.
  int16_t practice_level = 0;
  int16_t practice_lives = 0;
  // What the closing notice tells of the frontend: where it keeps the best score (a sentence; empty:
  // in VORMIX.EXE in the directory the game was started from) and whether the DOS arguments
  // "jon" and "joff" can be given to it.
  std::string best_score_words;
  bool takes_dos_arguments = true;
};

// 16-bit wrap-around arithmetic, as the machine's registers do it.
constexpr int16_t w16(int value) { return static_cast<int16_t>(value); }

}  // namespace vormix
