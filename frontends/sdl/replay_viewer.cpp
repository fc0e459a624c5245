#include "sdl/replay_viewer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "codes.h"
#include "common/named_file.h"
#include "common/replay_so_far.h"
#include "sdl/play_speed.h"
#include "sdl/seek_bar.h"
#include "sdl/window_host.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

constexpr int64_t STATUS_NS = 100'000'000;
constexpr uint64_t MARKS_BEYOND_INPUT = 10 * 60 * 60;  // 10 minutes

void set_speed(WindowHost& h, int percent) {
  if (percent == h.pacer.percent) return;
  const int64_t now = host_now_ns();
  pacer_set_speed(h.pacer, pacer_cycles_at(h.pacer, now), now, percent);
  // Heard at another speed the tunes would be other tunes, and faster than real time the sound
  // would pile up ahead of the device: it is left out until real time.
  if (percent != NORMAL_SPEED) leave_sound_out(h);
}

void change_speed(WindowHost& h, int step) {
  set_speed(h, next_play_speed(h.pacer.percent, step, PLAY_SPEEDS.back()));
  show_note(h, play_speed_note(h.pacer.percent));
}

// The game just played, up to the picture shown, into the user data directory.
void save_replay(WindowHost& h, platform::Machine& m) {
  const bool hold_sound = !paused(h) && !h.sound_out;
  if (hold_sound) audio_pause(h.audio);
  std::string error, path;
  if (h.run == nullptr || !h.run->replay.recording_host) {
    error = "this run is not recorded";
  } else if (DosDrive* folder = data_folder(h.session, error)) {
    path = write_new_replay(replay_so_far(h.run->replay.recorder.replay, platform::input_stamp(m.cycles)), *folder,
                            error);
  }
  if (path.empty()) std::fprintf(stderr, "vormix: replay not saved: %s\n", error.c_str());
  else std::fprintf(stderr, "vormix: replay written to %s\n", shown(path).c_str());
  show_note(h, path.empty() ? "REPLAY NOT SAVED" : "REPLAY SAVED");
  // Playing it back took a moment, which the game does not make up for.
  if (hold_sound) audio_resume(h.audio);
  pacer_rebase(h.pacer, m.cycles, host_now_ns());
}

// From the moment taken over the run is practice: it still plays on the replay's drive in memory,
// which keeps no best score, and its recording is marked as a practice run. A replay of a game
// that was none gets the level and the men a one-player game starts with anyway, which leaves
// every game of the run as it was: its playback ends in the state the run ended in.
void mark_practice(Run& run) {
  Program& p = *run.session.program;
  if (p.practice_level == 0) {
    p.practice_level = PRACTICE_LEVEL_MIN;
    p.practice_lives = START_LIVES;
  }
  Replay& recorded = run.replay.recorder.replay;
  if (!recorded.practice) recorded.practice = PracticeStart{p.practice_level, p.practice_lives};
  p.best_score_words = TAKEN_OVER_WORDS;
}

// The replay's input still to come goes; the player's input is taken from here on.
void take_over(WindowHost& h, platform::Machine& m) {
  if (h.end_queued || h.run == nullptr) return;
  m.pending.clear();
  mark_practice(*h.run);
  h.run->replay.taken_over = true;
  h.run->parking.at_retrace = 0;
  h.viewer.seek_to.reset();
  h.viewer.steps_back = 0;
  h.viewer.pause_at = 0;
  h.viewer.wants_park = false;
  h.sent_x = m.game_port.stick_x;
  h.sent_y = m.game_port.stick_y;
  set_speed(h, NORMAL_SPEED);
  std::fprintf(stderr, "vormix: replay %s taken over at retrace %llu: the game goes on as yours, as practice\n",
               shown(h.options.play).c_str(), static_cast<unsigned long long>(platform::machine_retraces(m)));
  h.status.clear();
  show_note(h, "YOUR GAME FROM HERE");
}

// A paused window lets the game on to its next park, where the viewer does what was asked; the
// sound stays out meanwhile.
void ask_park(WindowHost& h) {
  if (!paused(h)) return;
  leave_sound_out(h);
  h.viewer.wants_park = true;
  h.run->parking.soon = true;
}

void ask_seek(WindowHost& h, int64_t periods) {
  const auto from = static_cast<int64_t>(h.viewer.seek_to.value_or(h.viewer.shown));
  h.viewer.seek_to = static_cast<uint64_t>(std::max<int64_t>(1, from + periods));
  ask_park(h);
}

void ask_mark(WindowHost& h, bool next) {
  const uint64_t from = h.viewer.seek_to.value_or(h.viewer.shown);
  const ViewerMark* mark = next ? mark_after(h.viewer.marks, from) : mark_before(h.viewer.marks, from);
  if (mark == nullptr) {
    show_note(h, next ? "NO LATER MARK" : "NO EARLIER MARK");
    return;
  }
  h.viewer.seek_to = mark->retrace;
  ask_park(h);
  show_note(h, mark->kind == ViewerMark::Kind::level ? "LEVEL START" : "LIFE LOST");
}

// Inside the parked hook: the playback at period `retrace` (the first park at or after it), and
// the window with it.
void go_to(WindowHost& h, Run& run, uint64_t retrace) {
  ReplayViewer& v = h.viewer;
  retrace = std::clamp<uint64_t>(retrace, 1, v.last);
  const uint64_t from = run.parking.retrace;
  if (retrace == from) return;
  const auto started = std::chrono::steady_clock::now();
  viewer_seek(v.line, run, retrace);
  platform::Machine& m = run.session.program->machine;
  if (h.options.stats) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "vormix: seek from retrace %llu to %llu in %.2f ms, state %s; %zu moments kept, %.1f MB\n",
                 static_cast<unsigned long long>(from), static_cast<unsigned long long>(run.parking.retrace), took.count(),
                 hash_text(state_hash(*run.session.program)).c_str(), v.line.timeline.moments.size(),
                 static_cast<double>(timeline_bytes(v.line.timeline)) / 1e6);
  }
  // What the seek ran through was neither heard nor shown: the window takes up from here.
  m.speaker.changes.clear();
  leave_sound_out(h);
  h.flip_pending = false;
  h.flip_retrace = 0;
  screen_update(h.screen, m.ega);
  pacer_rebase(h.pacer, m.cycles, host_now_ns());
}

// Inside the parked hook: the park before the one at period `shown`. While the game waits for its
// timer, parks are some periods apart: each period further back is tried until one lands before.
void step_back(WindowHost& h, Run& run, uint64_t shown) {
  for (uint64_t to = shown - 1; to >= 1; --to) {
    go_to(h, run, to);
    if (run.parking.retrace < shown) return;
  }
}

void start(WindowHost& h, Run& run) {
  ReplayViewer& v = h.viewer;
  v.started = true;
  // Shown for a while at the start, so that the player sees it is there.
  v.bar_until_ns = host_now_ns() + SEEK_BAR_NS;
  run.parking.every_period = true;
  const Replay& replay = run.replay.playback.replay;
  v.last = std::max<uint64_t>(replay.final_retrace, 2) - 1;
  // As far as the recorded input goes and a while beyond: a replay that idles on for hours after
  // its input (the attract sequence over and over) is not played through before it is shown.
  const uint64_t input_end = replay.events.empty() ? 0 : platform::retraces_at(replay.events.back().stamp);
  v.marks = replay_marks(replay, std::min(v.last, input_end + MARKS_BEYOND_INPUT));
}

bool bar_shown(const WindowHost& h, int64_t now) {
  const ReplayViewer& v = h.viewer;
  return fed_by_replay(h) && v.started && (v.bar_stays || v.dragging || paused(h) || now < v.bar_until_ns);
}

// The viewer was used: the bar shows for a while from now.
void touch_bar(WindowHost& h) {
  const int64_t now = host_now_ns();
  h.viewer.bar_until_ns = now + SEEK_BAR_NS;
  if (!h.viewer.bar_drawn && bar_shown(h, now)) show_signs(h);
}

// A press or a drag at window column x: the period there.
void seek_at_column(WindowHost& h, int x) {
  ReplayViewer& v = h.viewer;
  const uint64_t to = seek_bar_period(h.screen.place, x, v.last);
  if (to == v.seek_to.value_or(v.shown)) return;
  v.seek_to = to;
  ask_park(h);
  show_signs(h);
}

void toggle_bar(WindowHost& h) {
  h.viewer.bar_stays = !h.viewer.bar_stays;
  show_note(h, h.viewer.bar_stays ? "SEEK BAR STAYS" : "SEEK BAR FADES");
}

}  // namespace

void viewer_signs(WindowHost& h, Signs& signs) {
  ReplayViewer& v = h.viewer;
  v.bar_drawn = bar_shown(h, host_now_ns());
  if (v.bar_drawn) signs.seek_bar = SeekBar{v.seek_to.value_or(v.shown), v.last, v.marks};
  else if (fed_by_replay(h)) signs.status.clear();
}

void viewer_mouse(WindowHost& h, const SDL_Event& e) {
  ReplayViewer& v = h.viewer;
  if (!fed_by_replay(h) || !v.started || h.end_queued) {
    v.dragging = false;
    return;
  }
  const bool was_shown = bar_shown(h, host_now_ns());
  if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
    v.dragging = false;
  } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT && was_shown &&
             seek_bar_grips(h.screen.place, e.button.x, e.button.y)) {
    v.dragging = true;
    seek_at_column(h, e.button.x);
  } else if (e.type == SDL_MOUSEMOTION && v.dragging) {
    seek_at_column(h, e.motion.x);
  }
  touch_bar(h);
}

void viewer_tick(WindowHost& h, int64_t now) {
  if (h.viewer.started && h.viewer.bar_drawn != bar_shown(h, now)) show_signs(h);
}

std::string viewer_status(const ReplayViewer& v, int percent) {
  const uint64_t hundredths = v.shown * 100 / platform::RETRACES_PER_SECOND;
  char text[64];
  std::snprintf(text, sizeof text, "%llu/%llu %llu:%02llu.%02llu %s", static_cast<unsigned long long>(v.shown),
                static_cast<unsigned long long>(v.last + 1), static_cast<unsigned long long>(hundredths / 6000),
                static_cast<unsigned long long>(hundredths / 100 % 60), static_cast<unsigned long long>(hundredths % 100),
                play_speed_note(percent).substr(6).c_str());
  return text;
}

void viewer_show_status(WindowHost& h) {
  if (!fed_by_replay(h) || !h.viewer.started) return;
  h.viewer.status_ns = host_now_ns();
  h.status = viewer_status(h.viewer, h.pacer.percent);
  show_signs(h);
}

bool fed_by_replay(const WindowHost& h) {
  return playing(h.options) && (h.run == nullptr || !h.run->replay.taken_over);
}

bool viewer_action(WindowHost& h, platform::Machine& m, KeyAction action, bool repeat) {
  if (action == KeyAction::save_replay) {
    if (!repeat) save_replay(h, m);
    return true;
  }
  if (!fed_by_replay(h) || action < KeyAction::take_over || h.end_queued) return false;
  if (action != KeyAction::take_over) touch_bar(h);
  switch (action) {
    case KeyAction::seek_bar:
      if (!repeat) toggle_bar(h);
      return true;
    case KeyAction::take_over:
      if (!repeat) take_over(h, m);
      return true;
    case KeyAction::slower:
    case KeyAction::faster: change_speed(h, action == KeyAction::faster ? 1 : -1); return true;
    case KeyAction::frame_advance:
      if (!paused(h)) {
        h.user_paused = true;
      } else {
        h.viewer.pause_at = std::max(h.viewer.pause_at, h.viewer.shown) + 1;
        ask_park(h);
      }
      return true;
    case KeyAction::frame_back:
      if (!paused(h)) {
        h.user_paused = true;
      } else {
        ++h.viewer.steps_back;
        ask_park(h);
      }
      return true;
    case KeyAction::seek_back: ask_seek(h, -static_cast<int64_t>(SEEK_PERIODS)); return true;
    case KeyAction::seek_forward: ask_seek(h, static_cast<int64_t>(SEEK_PERIODS)); return true;
    case KeyAction::previous_mark:
    case KeyAction::next_mark: ask_mark(h, action == KeyAction::next_mark); return true;
    default: return false;
  }
}

void viewer_parked(WindowHost& h, Run& run) {
  ReplayViewer& v = h.viewer;
  if (!fed_by_replay(h)) return;
  if (!v.started) start(h, run);
  viewer_note(v.line, run);
  // What was asked for counts from the period shown when it was asked, though a paused window
  // let the game on to here for it.
  const bool jumped = v.seek_to || v.steps_back > 0;
  uint64_t at = v.shown;
  if (v.seek_to) {
    go_to(h, run, *v.seek_to);
    at = run.parking.retrace;
    v.seek_to.reset();
  }
  for (; v.steps_back > 0; --v.steps_back) {
    step_back(h, run, at);
    at = run.parking.retrace;
  }
  v.shown = run.parking.retrace;
  if (v.pause_at == 0 || v.shown >= v.pause_at) {
    v.pause_at = 0;
    v.wants_park = false;
  }
  // Written ten times a second as the playback runs, which is as fast as it can be read.
  if (paused(h) || jumped || host_now_ns() - v.status_ns >= STATUS_NS) viewer_show_status(h);
}

}  // namespace vormix::frontend
