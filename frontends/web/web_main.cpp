// The program in a browser tab: one run after another, as the page asks for them. A live run
// keeps its DOS directory in the browser's storage and is recorded, so that the page can share
// it; a replay runs in a directory of its own, so the player's high score is never touched by it.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "best_score.h"
#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "common/replay.h"
#include "common/replay_playback.h"
#include "common/replay_recorder.h"
#include "common/session.h"
#include "driver/driver.h"
#include "page_bridge.h"
#include "platform/text_console.h"
#include "screen_picture.h"
#include "state_hash.h"
#include "web_host.h"

namespace vormix::frontend {
namespace {

constexpr const char* PLAYER_DIRECTORY = "/dos";
constexpr const char* REPLAY_DIRECTORY = "/replay";

// How a run ended, as the page is told.
enum RunEnd : int32_t { ENDED = 0, STOPPED = 1, REPLAY_MATCHED = 2, REPLAY_DIFFERS = 3, REPLAY_REFUSED = 4 };

Session* current = nullptr;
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

// A directory holding what the recorded run started with: VORMIX.EXE with the recorded word,
// or nothing when there was none.
void prepare_replay_directory(const Replay& r) {
  const std::string file = std::string(REPLAY_DIRECTORY) + "/VORMIX.EXE";
  std::remove(file.c_str());
  if (r.high_score) write_file(file, fresh_program_file(*r.high_score));
}

void run_once(const PageLaunch& launch) {
  Replay replay;
  std::string error;
  const bool is_replay = launch.replay_size > 0;
  if (is_replay) {
    std::string text(static_cast<size_t>(launch.replay_size), '\0');
    vormix_take_replay(text.data(), launch.replay_size);
    if (!parse_replay(text, replay, error)) {
      vormix_run_ended(0, "", REPLAY_REFUSED, error.c_str(), "", "");
      return;
    }
    prepare_replay_directory(replay);
  } else {
    prepare_player_directory();
  }

  Session s;
  WebHost host;
  Program& p = *s.program;
  platform::Machine& m = p.machine;
  platform::machine_reset(m);
  s.dos_directory = is_replay ? REPLAY_DIRECTORY : PLAYER_DIRECTORY;
  attach_dos_directory(m.dos, s.dos_directory);
  p.best_score_words = "Your best score is kept in this browser and shown on the title screen next time.";
  p.takes_dos_arguments = false;
  host.fast = launch.fast != 0;
  host.take_live_input = !is_replay;
  std::vector<std::string> dos_args;
  uint16_t seed = static_cast<uint16_t>(launch.seed);
  if (is_replay) {
    seed = replay.seed;
    dos_args = replay.dos_args;
    p.start_game = static_cast<int16_t>(replay.start);
    apply_replay(s, replay);
  }
  if (launch.stop_retrace > 0) {
    host.stop_cycles = platform::retrace_start(static_cast<uint64_t>(launch.stop_retrace));
    platform::machine_queue_end(m, host.stop_cycles);
  }
  m.host = &host;
  current = &s;
  current_host = &host;
  ++run_count;
  // A stick the page knows of already is on the game port when start-up looks for one.
  if (!is_replay) {
    vormix_gamepad_at_start();
    for (const PageInput& in : host.input)
      if (in.kind == platform::InputEvent::Kind::stick) {
        m.game_port.stick_x = in.x;
        m.game_port.stick_y = in.y;
      }
    host.input.clear();
  }
  // A live run is recorded, in memory, through a host between the machine and the page's.
  ReplayRecorder recorder;
  RecordingHost recording_host(host, recorder);
  if (!is_replay) {
    s.seed = seed;
    start_recording(recorder, s, dos_args, -1);
    m.host = &recording_host;
  }

  run_program(p, dos_args, seed);

  flush_sound(m, !host.fast);
  if (!host.picture_kept) present_picture(m);
  current = nullptr;
  current_host = nullptr;
  if (!is_replay) vormix_storage_save(PLAYER_DIRECTORY);
  std::string recorded;
  if (!is_replay) {
    end_recording(recorder, s);
    recorded = format_replay(recorder.replay);
  }
  const uint64_t retrace = platform::machine_retraces(m);
  const uint64_t hash = state_hash(p);
  int32_t how = host.picture_kept ? STOPPED : ENDED;
  if (is_replay) {
    how = retrace == replay.final_retrace && hash == replay.final_hash ? REPLAY_MATCHED : REPLAY_DIFFERS;
    if (how == REPLAY_DIFFERS)
      error = "the run ended at retrace " + std::to_string(retrace) + " in state " + hash_text(hash) +
              ", the recording at retrace " + std::to_string(replay.final_retrace) + " in state " +
              hash_text(replay.final_hash);
  }
  status.cycles = static_cast<double>(m.cycles);
  status.retrace = static_cast<double>(retrace);
  status.phase = static_cast<int32_t>(p.phase);
  status.running = 0;
  const std::string screen = m.ega.video_mode != GRAPHICS_MODE ? platform::text_render(m.text, false) : "";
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

// Ends the run at the next display-period boundary, the clean way (as a closed window does).
EMSCRIPTEN_KEEPALIVE void vormix_end() {
  if (current_host != nullptr) current_host->stop_requested = true;
}

// Writes the best score of the live run into the stored VORMIX.EXE, as a clean end now would.
EMSCRIPTEN_KEEPALIVE void vormix_keep_best() {
  if (current == nullptr || current->dos_directory != PLAYER_DIRECTORY) return;
  if (raise_stored_score(current->dos_directory + "/VORMIX.EXE", best_score(*current->program)))
    vormix_storage_save(PLAYER_DIRECTORY);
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
  EM_ASM({ FS.mkdir('/dos'); FS.mkdir('/replay'); });
  for (;;) {
    PageLaunch launch{};
    vormix_next_launch(&launch);
    run_once(launch);
  }
}
