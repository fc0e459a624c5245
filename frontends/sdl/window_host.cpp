#include "sdl/window_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/named_file.h"
#include "platform/machine.h"
#include "sdl/help_lines.h"
#include "sdl/key_map.h"
#include "sdl/play_speed.h"
#include "sdl/screenshot.h"

namespace vormix::frontend {
namespace {

// Looks at the picture this often when no page flip says it changed (palette flashes, pop-ups).
constexpr int64_t LOOK_NS = 16'666'667;
constexpr int VOLUME_STEP = 10;  // percent a press of a volume key

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// For tests of the sound's drift: VORMIX_TEST_CLOCK_RATE=1.03 runs the program's clock 3 % fast
// against the steady clock (and the sound device).
struct ClockRate {
  double rate = 1;
  int64_t origin = steady_ns();
  ClockRate() {
    if (const char* r = std::getenv("VORMIX_TEST_CLOCK_RATE"); r != nullptr && std::atof(r) > 0.5 && std::atof(r) < 2)
      rate = std::atof(r);
  }
};
const ClockRate clock_rate;

int64_t now_ns() {
  const int64_t ns = steady_ns();
  if (clock_rate.rate == 1) return ns;
  return clock_rate.origin + static_cast<int64_t>(static_cast<double>(ns - clock_rate.origin) * clock_rate.rate);
}

void sleep_until_ns(int64_t ns) {
  if (clock_rate.rate != 1)
    ns = clock_rate.origin + static_cast<int64_t>(static_cast<double>(ns - clock_rate.origin) / clock_rate.rate);
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns)));
}

// A practice run being played now, not its replay: one started so, or a replay taken over.
bool practising(const WindowHost& h) {
  return (h.options.practice && !playing(h.options)) || (h.run != nullptr && h.run->replay.taken_over);
}

// The virtual time host input counts as happening at: the wall clock's, and never before the
// machine. Input found on waking came while the host slept, by the instant it slept to: it counts
// as just before that instant, which it would have reached at once had the host been awake (a
// key pressed in a display period lands at the boundary that ends it, not one period later).
// Its stamp, the next display-period boundary, is then never before the sound already queued.
uint64_t input_time(const WindowHost& h, const platform::Machine& m) {
  // Paused, the clock stands with the machine: the wall time since would put a close or a break
  // that far into the future, played out unseen after the pause.
  if (paused(h)) return m.cycles;
  const uint64_t wall = pacer_cycles_at(h.pacer, now_ns());
  return std::max(m.cycles, h.slept_until != 0 ? std::min(wall, h.slept_until - 1) : wall);
}

void request_end(WindowHost& h, platform::Machine& m) {
  if (h.end_queued) return;
  h.end_queued = true;
  h.session.stopped = true;
  h.user_paused = h.focus_paused = false;
  platform::machine_queue_end(m, platform::input_stamp(input_time(h, m)));
}

}  // namespace

void show_signs(WindowHost& h) {
  Signs signs;
  if (h.user_paused) {
    signs.pause_hint = "PRESS " + first_key_name(h.keys, KeyAction::pause) + " TO GO ON";
  } else if (h.focus_paused) {
    signs.pause_hint = "CLICK THE WINDOW TO GO ON";
  }
  if (!h.note.empty()) signs.note = h.note;
  signs.status = h.status;
  viewer_signs(h, signs);
  if (h.input_display) signs.input = h.input_shown;
  if (h.help) signs.help = help_lines(h.keys, fed_by_replay(h), practising(h));
  for (char& c : signs.pause_hint) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  screen_set_signs(h.screen, signs);
}

namespace {

void take_screenshot(WindowHost& h, const platform::Machine& m) {
  std::string error;
  DosDrive* folder = picture_folder(h.session, error);
  const std::string path = folder != nullptr ? write_screenshot(m.ega, *folder, error) : "";
  if (path.empty()) std::fprintf(stderr, "vormix: %s\n", error.c_str());
  else std::printf("vormix: screenshot written to %s\n", shown(path).c_str());
  std::fflush(stdout);
  show_note(h, path.empty() ? "SCREENSHOT NOT SAVED" : "SCREENSHOT SAVED");
}

void change_volume(WindowHost& h, int64_t now, int step) {
  // Nothing to turn up or down: the settings stay as they were.
  if (h.audio.device == 0) {
    show_note(h, "NO SOUND DEVICE");
    return;
  }
  if (step == 0) {
    h.muted = !h.muted;
  } else {
    h.volume = std::clamp(h.volume + step, 0, 100);
    h.muted = false;
  }
  audio_set_volume(h.audio, h.muted ? 0 : h.volume);
  h.note = h.muted ? "SOUND OFF" : "VOLUME " + std::to_string(h.volume) + "%";
  h.note_until_ns = now + NOTE_NS;
  show_signs(h);
}

void toggle_sound(WindowHost& h) {
  if (h.audio.device == 0) {
    show_note(h, "NO SOUND DEVICE");
    return;
  }
  h.speaker_sound = !h.speaker_sound;
  audio_set_speaker(h.audio, h.speaker_sound);
  show_note(h, h.speaker_sound ? "SPEAKER SOUND" : "CLEAN SOUND");
}

void toggle_picture(WindowHost& h) {
  h.scanlines = !h.scanlines;
  screen_set_scanlines(h.screen, h.scanlines);
  show_note(h, h.scanlines ? "SCANLINES" : "SHARP PICTURE");
}

// Practice's slow motion: the clock at the next speed, from where the wall clock stands; the
// sound is left out below real time, as the viewer leaves it out at any other speed.
void change_practice_speed(WindowHost& h, platform::Machine& m, int step) {
  const int percent = next_play_speed(h.pacer.percent, step, NORMAL_SPEED);
  if (percent != h.pacer.percent) {
    pacer_set_speed(h.pacer, input_time(h, m), now_ns(), percent);
    if (percent != NORMAL_SPEED) leave_sound_out(h);
  }
  show_note(h, play_speed_note(percent));
}

// Frame advance: a first press pauses, each further one plays one display period.
void advance_frame(WindowHost& h, platform::Machine& m) {
  if (!h.user_paused) {
    h.user_paused = true;
    return;
  }
  h.user_paused = false;
  h.pause_at_retrace = platform::machine_retraces(m) + 1;
}

// A host command or a game input, from a key or a controller button. Held down, a toggle would
// flicker: the volume keys and the viewer's moves in time repeat.
void run_action(WindowHost& h, platform::Machine& m, KeyAction action, bool repeat) {
  if (viewer_action(h, m, action, repeat)) return;
  switch (action) {
    case KeyAction::brk:
      if (!h.end_queued && !repeat) {
        h.end_queued = true;
        h.session.stopped = true;
        h.user_paused = h.focus_paused = false;
        platform::machine_queue_break(m, platform::input_stamp(input_time(h, m)));
      }
      return;
    case KeyAction::pause:
      if (!repeat) h.user_paused = !h.user_paused;
      return;
    case KeyAction::fullscreen:
      if (!repeat) screen_toggle_fullscreen(h.screen);
      return;
    case KeyAction::screenshot:
      if (!repeat) take_screenshot(h, m);
      return;
    case KeyAction::mute:
      if (!repeat) change_volume(h, now_ns(), 0);
      return;
    case KeyAction::volume_down: change_volume(h, now_ns(), -VOLUME_STEP); return;
    case KeyAction::volume_up: change_volume(h, now_ns(), VOLUME_STEP); return;
    case KeyAction::help:
      if (!repeat) h.help = !h.help;
      show_signs(h);
      return;
    case KeyAction::input_display:
      if (!repeat) h.input_display = !h.input_display;
      show_signs(h);
      return;
    case KeyAction::picture:
      if (!repeat) toggle_picture(h);
      return;
    case KeyAction::sound:
      if (!repeat) toggle_sound(h);
      return;
    case KeyAction::slower:
    case KeyAction::faster:
      if (practising(h) && !repeat) change_practice_speed(h, m, action == KeyAction::slower ? -1 : 1);
      return;
    case KeyAction::frame_advance:
      if (practising(h) && !h.end_queued) advance_frame(h, m);
      return;
    case KeyAction::rewind:
      if (practising(h) && !h.end_queued && !repeat) {
        h.rewind_held = true;
        h.user_paused = false;
      }
      return;
    default:
      if (const auto key = game_keystroke(action); key && !paused(h) && !h.end_queued && !fed_by_replay(h))
        platform::machine_queue_key(m, platform::input_stamp(input_time(h, m)), *key);
      return;
  }
}

// A key bound to a host command or a game input; false for a key bound to nothing.
bool bound_key(WindowHost& h, platform::Machine& m, const SDL_KeyboardEvent& e) {
  const auto action = bound_action(h.keys, e.keysym);
  if (!action) return false;
  // The viewer's and practice's keys belong to the game in any other run, the seek bar's in any
  // but a playback.
  if (*action >= KeyAction::take_over && !fed_by_replay(h) && (!practising(h) || *action == KeyAction::seek_bar))
    return false;
  run_action(h, m, *action, e.repeat != 0);
  return true;
}

void handle(WindowHost& h, platform::Machine& m, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: request_end(h, m); return;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (h.options.pause_on_focus_loss && !h.end_queued) h.focus_paused = true;
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED: h.focus_paused = false; return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: screen_redraw(h.screen); return;
        default: return;
      }
    case SDL_KEYUP:
      if (bound_action(h.keys, e.key.keysym) == KeyAction::rewind) h.rewind_held = false;
      return;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: viewer_mouse(h, e); return;
    case SDL_KEYDOWN: {
      // The help goes at any key, which does nothing else; its own key is the one that toggles it.
      if (h.help && bound_action(h.keys, e.key.keysym) != KeyAction::help) {
        if (e.key.repeat == 0) {
          h.help = false;
          show_signs(h);
        }
        return;
      }
      if (bound_key(h, m, e.key) || paused(h) || h.end_queued || fed_by_replay(h)) return;
      if (const auto stroke = pc_keystroke(e.key.keysym))
        platform::machine_queue_key(m, platform::input_stamp(input_time(h, m)), *stroke);
      return;
    }
    default:
      if (e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERDEVICEREMAPPED) {
        if (const auto action = gamepad_event(h.gamepad, e)) run_action(h, m, *action, false);
      }
      return;
  }
}

void pump(WindowHost& h, platform::Machine& m) {
  // Input counts at display-period boundaries: a look at the devices once a period is enough.
  look_at_events(h.events, platform::input_stamp(pacer_cycles_at(h.pacer, now_ns())), h.screen.window,
                 h.gamepad.controller != nullptr);
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(h, m, e);
  if (stop_requested()) request_end(h, m);
  if (h.gamepad.stick_wired && !paused(h) && !fed_by_replay(h) && (h.gamepad.x != h.sent_x || h.gamepad.y != h.sent_y)) {
    h.sent_x = h.gamepad.x;
    h.sent_y = h.gamepad.y;
    platform::machine_queue_stick(m, platform::input_stamp(input_time(h, m)), h.sent_x, h.sent_y);
  }
}

// The note goes once its time is up, and the seek bar.
void expire_note(WindowHost& h, int64_t now) {
  viewer_tick(h, now);
  if (h.note.empty() || now < h.note_until_ns) return;
  h.note.clear();
  show_signs(h);
}

// A page shown for a retrace the machine has reached goes on screen.
void show_due_flip(WindowHost& h, const platform::Machine& m) {
  if (!h.flip_pending || h.flip_retrace == 0 || m.cycles < h.flip_retrace) return;
  h.flip_pending = false;
  h.flip_retrace = 0;
  screen_update(h.screen, m.ega);
}

// The machine stands still (picture, sound and clock) until the pause ends.
void hold(WindowHost& h, platform::Machine& m) {
  show_due_flip(h, m);
  // A viewer that asked to move in time lets the game on to its next park, in real time.
  if (h.viewer.wants_park) return;
  if (!h.sound_out) audio_pause(h.audio);
  screen_set_paused(h.screen, true);
  viewer_show_status(h);
  while (paused(h) && !h.viewer.wants_park) {
    show_signs(h);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) != 0) handle(h, m, e);
    if (stop_requested()) request_end(h, m);
    expire_note(h, now_ns());
  }
  show_signs(h);
  if (!paused(h)) screen_set_paused(h.screen, false);
  if (!h.sound_out) audio_resume(h.audio);
  pacer_rebase(h.pacer, m.cycles, now_ns());
}

// The sound comes back at real time, with the speaker as it stands now.
void bring_sound_back(WindowHost& h, const platform::Machine& m) {
  h.sound_out = false;
  audio_resume_at(h.audio, m.cycles, m.speaker.sounding, m.speaker.sounding_divisor);
}

// Periods gone back a display period while the rewind key is held: ten seconds in 3.3.
constexpr uint64_t REWIND_STEP = 3;
constexpr int64_t PERIOD_NS = 16'666'667;

// While the game stands in the past, only letting go of the key and closing the window count:
// input would be stamped by a clock that is not rebased yet.
void handle_while_rewinding(WindowHost& h, const SDL_Event& e, bool& close) {
  if (e.type == SDL_QUIT) close = true;
  if (e.type == SDL_KEYUP && bound_action(h.keys, e.key.keysym) == KeyAction::rewind) h.rewind_held = false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) h.rewind_held = false;
}

}  // namespace

int64_t host_now_ns() { return now_ns(); }

bool paused(const WindowHost& h) { return h.user_paused || h.focus_paused; }

void show_note(WindowHost& h, const std::string& note) {
  h.note = note;
  h.note_until_ns = now_ns() + NOTE_NS;
  show_signs(h);
}

void leave_sound_out(WindowHost& h) {
  if (h.sound_out) return;
  if (!paused(h)) audio_pause(h.audio);
  h.sound_out = true;
}

void window_parked(WindowHost& h, Run& run, PracticeRewind& rewind) {
  practice_note(rewind, run);
  if (!h.rewind_held || h.end_queued) return;
  platform::Machine& m = run.session.program->machine;
  bool close = false;
  // Back at real time, the sound comes back with the speaker as it stands where the rewind ends.
  leave_sound_out(h);
  show_note(h, "REWIND");
  while (h.rewind_held && !close) {
    const int64_t due = now_ns() + PERIOD_NS;
    if (practice_step_back(rewind, run, REWIND_STEP)) {
      m.speaker.changes.clear();
      screen_update(h.screen, m.ega);
    }
    // What comes after the key is let go is the game's again, once the clock is rebased.
    SDL_Event e;
    while (h.rewind_held && !close && SDL_PollEvent(&e) != 0) handle_while_rewinding(h, e, close);
    if (stop_requested()) close = true;
    sleep_until_ns(due);
  }
  h.rewind_held = false;
  practice_release(rewind, run);
  m.speaker.changes.clear();
  pacer_rebase(h.pacer, m.cycles, now_ns());
  // A flip or a frame step waited for belongs to the future left behind.
  h.flip_pending = false;
  h.flip_retrace = 0;
  h.pause_at_retrace = 0;
  h.note.clear();
  show_signs(h);
  if (close) request_end(h, m);
}

void WindowHost::before_advance(platform::Machine& m, uint64_t target) {
  int64_t now = now_ns();
  if (!started) {
    started = true;
    pacer_rebase(pacer, m.cycles, now);
    sent_x = m.game_port.stick_x;
    sent_y = m.game_port.stick_y;
    // Said on the terminal too, which a player in the window may not see.
    if (!session.scores_kept || practising(*this)) {
      show_note(*this, practising(*this) ? "PRACTICE: NO BEST SCORE KEPT" : "BEST SCORE NOT KEPT");
      note_until_ns = now + 3 * NOTE_NS;
    }
    input_shown = input_look(input, m);
    show_signs(*this);
  }
  if (pause_at_retrace != 0 && platform::machine_retraces(m) >= pause_at_retrace) {
    pause_at_retrace = 0;
    user_paused = true;
  }
  if (flip_pending && flip_retrace == 0) flip_retrace = target;
  if (sound_out) {
    m.speaker.changes.clear();
    if (pacer.percent == NORMAL_SPEED && !paused(*this)) bring_sound_back(*this, m);
  }
  if (!sound_out) audio_take_changes(audio, m.speaker.changes, pacer, now);
  pacer_forgive_stall(pacer, m.cycles, now);
  uint64_t stop = platform::machine_next_stop(m, target);
  for (;;) {
    pump(*this, m);
    slept_until = 0;
    if (paused(*this)) hold(*this, m);
    stop = platform::machine_next_stop(m, target);
    now = now_ns();
    // Input arriving from now on lands at the next display-period boundary: up to there the
    // machine may run ahead of the wall clock (timer ticks in between need no waking up), and
    // the sound up to there or to `stop` is known already.
    const uint64_t wall = pacer_cycles_at(pacer, now);
    const uint64_t boundary = platform::input_stamp(wall);
    const uint64_t horizon = std::min(stop, boundary);
    if (!sound_out) audio_feed(audio, horizon, wall, now);
    if (stop < boundary || now >= pacer_due(pacer, stop)) break;
    sleep_until_ns(pacer_due(pacer, horizon));
    slept_until = horizon;
  }
  if (!sound_out) audio_feed(audio, stop, pacer_cycles_at(pacer, now), now);
  expire_note(*this, now);
  if (const InputShown shown = input_look(input, m); shown != input_shown) {
    input_shown = shown;
    if (input_display) show_signs(*this);
  }
  const bool flip_due = flip_pending && stop >= flip_retrace;
  if (!flip_due && (flip_pending || now - last_look_ns < LOOK_NS)) return;
  // The game runs ahead from here, and in that run the window stays out.
  if (ahead != nullptr && !look_ahead(*ahead)) return;
  if (flip_due) {
    flip_pending = false;
    flip_retrace = 0;
  }
  screen_update(screen, ahead_picture(ahead, m.ega));
  last_look_ns = now;
}

void WindowHost::page_shown(platform::Machine&) {
  flip_pending = true;
  flip_retrace = 0;
}

void WindowHost::halting(platform::Machine& m) {
  capture_end(session, options);
  screen_update(screen, m.ega);
}

}  // namespace vormix::frontend
