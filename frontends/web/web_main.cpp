// The program in a browser tab: one run after another, as the page asks for them. A live run
// keeps its DOS directory in the browser's storage and is recorded, so that the page can share
// it; a replay runs on a drive in memory, so the player's high score is never touched by it.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "best_score.h"
#include "codes.h"
#include "common/dos_directory.h"
#include "common/exit_status.h"
#include "common/replay.h"
#include "common/run.h"
#include "driver/driver.h"
#include "page_bridge.h"
#include "platform/text_console.h"
#include "screen_picture.h"
#include "state_hash.h"
#include "web_host.h"

namespace vormix::frontend {
namespace {

constexpr const char* PLAYER_DIRECTORY = "/dos";

// How a run ended, as the page is told.
enum RunEnd : int32_t { ENDED = 0, STOPPED = 1, REPLAY_MATCHED = 2, REPLAY_DIFFERS = 3, REPLAY_REFUSED = 4 };

Session* current = nullptr;
bool current_practice = false;
WebHost* current_host = nullptr;
int32_t run_count = 0;
PageStatus status{};

bool write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool file_exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The player's directory, with a fresh VORMIX.EXE on the first visit.
void prepare_player_directory() {
  const std::string dir = PLAYER_DIRECTORY;
  const std::string file = dir + "/VORMIX.EXE";
  if (vormix_storage_load(PLAYER_DIRECTORY) == 1 && file_exists(file)) return;
  if (!file_exists(file)) write_file(file, fresh_program_file(10));
  vormix_storage_save(PLAYER_DIRECTORY);
}

// How the page is told a run ended, from the run's exit status.
int32_t run_end(int exit_status, bool is_replay, bool picture_kept) {
  if (!is_replay) return picture_kept ? STOPPED : ENDED;
  switch (exit_status) {
    case 0: return REPLAY_MATCHED;
    case STATUS_REPLAY_STOPPED: return STOPPED;
    default: return REPLAY_DIFFERS;
  }
}

// A take-over's replay as it is played: with a practice mark, which an ordinary game gets as
// "practice 1 3" (its one-player games start as they always do), so that the run is a practice
// run from its start and its state hash that of one.
std::string as_practice(Replay r) {
  if (!r.practice) r.practice = PracticeStart{1, START_LIVES};
  return format_replay(r);
}

// The record of a practice run that went back to display period `to`: `before` (what it had
// recorded, the page's stop left out), the return, then what the run played again from its start
// recorded from there on (`after`, whose first `kept` events took it there). Never called with
// `to` at or after where `before` ends.
Replay rewound(Replay before, const Replay& after, size_t kept, uint64_t to) {
  before.rewinds.push_back({before.final_retrace, to, kept, before.events.size(), before.checks.size()});
  const auto from = after.events.begin() + static_cast<ptrdiff_t>(std::min(kept, after.events.size()));
  before.events.insert(before.events.end(), from, after.events.end());
  for (const ReplayCheck& c : after.checks)
    if (c.retrace >= to) before.checks.push_back(c);
  before.final_retrace = after.final_retrace;
  before.final_hash = after.final_hash;
  return before;
}

void run_once(const PageLaunch& launch) {
  const bool has_text = launch.replay_size > 0;
  const bool take_over = has_text && launch.take_over != 0;
  const bool is_replay = has_text && !take_over;
  Run r;
  Options& options = r.options;
  Replay before;  // a rewind's: the practice run's record so far
  uint64_t seek_to = static_cast<uint64_t>(std::max(launch.seek, 0));
  if (has_text) {
    std::string text(static_cast<size_t>(launch.replay_size), '\0');
    vormix_take_replay(text.data(), launch.replay_size);
    std::string why;
    if (take_over && parse_replay(text, before, why)) {
      const bool stopped = !before.events.empty() && before.events.back().kind == platform::InputEvent::Kind::end;
      if (launch.take_over == 2 && stopped) before.events.pop_back();
      seek_to = std::clamp<uint64_t>(seek_to, 1, launch.take_over == 2 ? std::max<uint64_t>(before.final_retrace, 2) - 1
                                                                       : before.final_retrace);
      text = as_practice(launch.take_over == 2 ? before : std::move(before));
    }
    options.play_text = std::move(text);
    // Played from its start again, a take-over's run is the player's, recorded.
    options.record_in_memory = take_over;
    r.replay.taken_over = take_over;
  } else {
    prepare_player_directory();
    options.dir = PLAYER_DIRECTORY;
    options.seed = static_cast<uint16_t>(launch.seed);
    options.record_in_memory = true;
    const PracticeStart practice{launch.practice_level, launch.practice_lives};
    if (launch.practice_level > 0 && practice_start_valid(practice)) {
      options.practice = practice;
      options.start = 1;
    }
  }

  WebHost host;
  std::string error;
  std::string screen;
  RunHooks hooks;
  hooks.tell = [&error](const std::string& line) { error = line; };
  hooks.open = [&](Run& run, int&) -> platform::Host* {
    Program& p = *run.session.program;
    platform::Machine& m = p.machine;
    if (take_over) p.best_score_words = PRACTICE_WORDS;
    else if (!run.options.practice)
      p.best_score_words = "Your best score is kept in this browser and shown on the title screen next time.";
    p.takes_dos_arguments = false;
    host.session = &run.session;
    host.fast = launch.fast != 0;
    host.take_live_input = !has_text;
    host.seek_retrace = seek_to;
    host.seek_before = launch.seek_before != 0;
    host.take_over = host.quiet = take_over;
    if (launch.stop_retrace > 0) {
      host.stop_cycles = platform::retrace_start(static_cast<uint64_t>(launch.stop_retrace));
      platform::machine_queue_end(m, host.stop_cycles);
    }
    current = &run.session;
    current_practice = run.options.practice.has_value();
    current_host = &host;
    ++run_count;
    // A stick the page knows of already is on the game port when start-up looks for one.
    if (!has_text) {
      vormix_gamepad_at_start();
      for (const PageInput& in : host.input)
        if (in.kind == platform::InputEvent::Kind::stick) {
          m.game_port.stick_x = in.x;
          m.game_port.stick_y = in.y;
        }
      host.input.clear();
    }
    return &host;
  };
  hooks.ran = [&](Run& run, double) {
    platform::Machine& m = run.session.program->machine;
    flush_sound(m, !host.fast);
    if (!host.picture_kept && !host.quiet) present_picture(m);
    current = nullptr;
    current_host = nullptr;
    if (!is_replay && !run.options.practice) vormix_storage_save(PLAYER_DIRECTORY);
  };
  hooks.final_text = [&screen](const Session& s) {
    const platform::Machine& m = s.program->machine;
    if (m.ega.video_mode != GRAPHICS_MODE) screen = platform::text_render(m.text, false);
  };

  const int exit_status = run(r, hooks);
  if (has_text && exit_status == STATUS_USAGE) {
    vormix_run_ended(0, "", REPLAY_REFUSED, error.c_str(), "", "");
    return;
  }
  const Program& p = *r.session.program;
  const platform::Machine& m = p.machine;
  // A return that got there is noted in the practice run's record; else the run's own record is
  // whole as it is, played straight from its start.
  const Replay& record = r.replay.recorder.replay;
  std::string recorded;
  if (launch.take_over == 2 && host.landed > 0 && host.landed < before.final_retrace)
    recorded = format_replay(rewound(before, record, host.kept, host.landed));
  else if (!is_replay)
    recorded = format_replay(record);
  const uint64_t retrace = platform::machine_retraces(m);
  const uint64_t hash = state_hash(p);
  const int32_t how = run_end(exit_status, is_replay, host.picture_kept);
  if (how != REPLAY_DIFFERS) error.clear();
  status.cycles = static_cast<double>(m.cycles);
  status.retrace = static_cast<double>(retrace);
  status.phase = static_cast<int32_t>(p.phase);
  status.running = 0;
  vormix_run_ended(static_cast<double>(retrace), hash_text(hash).c_str(), how, error.c_str(), recorded.c_str(),
                   screen.c_str());
}

}  // namespace
}  // namespace vormix::frontend

using namespace vormix::frontend;

extern "C" {

EMSCRIPTEN_KEEPALIVE void vormix_key(int32_t scan, int32_t ch) {
  if (current_host == nullptr) return;
  PageInput in;
  in.key = {static_cast<uint8_t>(scan), static_cast<uint8_t>(ch)};
  current_host->input.push_back(in);
}

EMSCRIPTEN_KEEPALIVE void vormix_stick(int32_t x, int32_t y) {
  if (current_host == nullptr) return;
  PageInput in;
  in.kind = vormix::platform::InputEvent::Kind::stick;
  in.x = static_cast<uint16_t>(x);
  in.y = static_cast<uint16_t>(y);
  current_host->input.push_back(in);
}

EMSCRIPTEN_KEEPALIVE void vormix_break() {
  if (current_host == nullptr) return;
  PageInput in;
  in.kind = vormix::platform::InputEvent::Kind::brk;
  current_host->input.push_back(in);
}

// Ends the run at the next display-period boundary, the clean way (as a closed window does);
// `at_once`: unpaced, unheard and unseen to there.
EMSCRIPTEN_KEEPALIVE void vormix_end(int32_t at_once) {
  if (current_host == nullptr) return;
  current_host->stop_requested = true;
  if (at_once != 0) current_host->fast = current_host->quiet = true;
}

// Writes the best score of the live run into the stored VORMIX.EXE, as a clean end now would.
EMSCRIPTEN_KEEPALIVE void vormix_keep_best() {
  if (current == nullptr || current->dos_directory != PLAYER_DIRECTORY || current_practice) return;
  if (raise_stored_score(current->dos_directory + "/VORMIX.EXE", best_score(*current->program)))
    vormix_storage_save(PLAYER_DIRECTORY);
}

// Goes on unpaced to the start of display period `retrace`, or to the next mark, then pauses.
EMSCRIPTEN_KEEPALIVE void vormix_seek(double retrace, int32_t to_mark) {
  if (current_host == nullptr) return;
  current_host->seek_retrace = static_cast<uint64_t>(std::max(retrace, 0.0));
  current_host->seek_before = false;
  current_host->to_mark = to_mark != 0;
}

// The state hash of the run under way, as a replay writes it (empty between runs).
EMSCRIPTEN_KEEPALIVE const char* vormix_state_hash() {
  static std::string text;
  text = current == nullptr ? "" : hash_text(state_hash(*current->program));
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const PageStatus* vormix_status() {
  status.run_count = run_count;
  if (current == nullptr) return &status;
  const vormix::Program& p = *current->program;
  status.cycles = static_cast<double>(p.machine.cycles);
  status.retrace = static_cast<double>(vormix::platform::machine_retraces(p.machine));
  status.phase = static_cast<int32_t>(p.phase);
  status.score = p.game.score;
  status.high_score = p.game.high_score;
  status.video_mode = p.machine.ega.video_mode;
  status.running = 1;
  status.hero_x = p.loop.hero_x;
  status.hero_y = p.loop.hero_y;
  status.hero_dir = p.actors.move_dir[4];
  status.hero_wish = p.actors.wanted_dir;
  return &status;
}

}  // extern "C"

int main() {
  EM_ASM({ FS.mkdir('/dos'); });
  for (;;) {
    PageLaunch launch{};
    vormix_next_launch(&launch);
    run_once(launch);
  }
}
