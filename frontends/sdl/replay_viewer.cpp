#include "sdl/replay_viewer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "common/named_file.h"
#include "common/replay_so_far.h"
#include "sdl/window_host.h"

namespace vormix::frontend {
namespace {

constexpr int SPEEDS = static_cast<int>(std::size(PLAYBACK_QUARTERS));

void set_speed(WindowHost& h, int speed) {
  if (speed == h.viewer.speed) return;
  const int64_t now = host_now_ns();
  pacer_set_speed(h.pacer, PLAYBACK_QUARTERS[speed], pacer_cycles_at(h.pacer, now), now);
  // Heard at another speed the tunes would be other tunes: the sound is left out until real time.
  if (speed != REAL_TIME_SPEED) leave_sound_out(h);
  h.viewer.speed = speed;
}

void change_speed(WindowHost& h, int step) {
  set_speed(h, std::clamp(h.viewer.speed + step, 0, SPEEDS - 1));
  show_note(h, "SPEED " + speed_name(h.viewer.speed));
}

// The game just played, up to the picture shown, into the user data directory.
void save_replay(WindowHost& h, platform::Machine& m) {
  const bool hold_sound = !paused(h) && !h.sound_out;
  if (hold_sound) audio_pause(h.audio);
  std::string error, path;
  if (h.replay == nullptr || !h.replay->recording_host) {
    error = "this run is not recorded";
  } else if (DosDrive* folder = data_folder(h.session, error)) {
    path = write_new_replay(replay_so_far(h.replay->recorder.replay, platform::input_stamp(m.cycles)), *folder, error);
  }
  if (path.empty()) std::fprintf(stderr, "vormix: replay not saved: %s\n", error.c_str());
  else std::fprintf(stderr, "vormix: replay written to %s\n", shown(path).c_str());
  show_note(h, path.empty() ? "REPLAY NOT SAVED" : "REPLAY SAVED");
  // Playing it back took a moment, which the game does not make up for.
  if (hold_sound) audio_resume(h.audio);
  pacer_rebase(h.pacer, m.cycles, host_now_ns());
}

// The replay's input still to come goes; the player's input is taken from here on.
void take_over(WindowHost& h, platform::Machine& m) {
  if (h.end_queued || h.replay == nullptr) return;
  m.pending.clear();
  h.replay->taken_over = true;
  h.sent_x = m.game_port.stick_x;
  h.sent_y = m.game_port.stick_y;
  set_speed(h, REAL_TIME_SPEED);
  std::fprintf(stderr, "vormix: replay %s taken over at retrace %llu: the game goes on as yours\n",
               shown(h.options.play).c_str(), static_cast<unsigned long long>(platform::machine_retraces(m)));
  show_note(h, "YOUR GAME FROM HERE");
}

}  // namespace

std::string speed_name(int speed) {
  const int q = PLAYBACK_QUARTERS[speed];
  if (q < 4) return "1/" + std::to_string(4 / q) + "X";
  return std::to_string(q / 4) + "X";
}

bool fed_by_replay(const WindowHost& h) {
  return playing(h.options) && (h.replay == nullptr || !h.replay->taken_over);
}

bool viewer_action(WindowHost& h, platform::Machine& m, KeyAction action, bool repeat) {
  switch (action) {
    case KeyAction::save_replay:
      if (!repeat) save_replay(h, m);
      return true;
    case KeyAction::slower:
    case KeyAction::faster:
      if (!fed_by_replay(h)) return false;
      change_speed(h, action == KeyAction::faster ? 1 : -1);
      return true;
    case KeyAction::take_over:
      if (!fed_by_replay(h)) return false;
      if (!repeat) take_over(h, m);
      return true;
    default: return false;
  }
}

}  // namespace vormix::frontend
