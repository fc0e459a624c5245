// The host of a run in a window: virtual time follows the wall clock, host events become machine
// input stamped at display-period boundaries, pictures and sound go out as the machine makes them.
// While the machine waits, the host wakes at every display-period boundary: it looks at its
// events, queues the sound up to the next boundary and lets the machine run up to there.
#pragma once
#include <SDL2/SDL_events.h>

#include <cstdint>

#include "common/input_overlay.h"
#include "common/practice_rewind.h"
#include "common/run.h"
#include "common/session.h"
#include "platform/host.h"
#include "sdl/audio_out.h"
#include "sdl/event_look.h"
#include "sdl/gamepad.h"
#include "sdl/key_bindings.h"
#include "sdl/pacer.h"
#include "sdl/replay_viewer.h"
#include "sdl/run_ahead.h"
#include "sdl/screen.h"

namespace vormix::frontend {

struct WindowHost final : platform::Host {
  WindowHost(Session& s, const Options& o, const KeyBindings& k, Screen& sc, AudioOut& a, Gamepad& g)
      : session(s), options(o), keys(k), screen(sc), audio(a), gamepad(g), volume(o.volume), muted(o.mute),
        input_display(o.input_display), scanlines(o.scanlines), speaker_sound(o.speaker_sound) {}
  void before_advance(platform::Machine& m, uint64_t target) override;
  void page_shown(platform::Machine& m) override;
  void halting(platform::Machine& m) override;

  Session& session;
  const Options& options;
  const KeyBindings& keys;
  Screen& screen;
  AudioOut& audio;
  Gamepad& gamepad;
  RunAhead* ahead = nullptr;  // the picture run ahead to, shown instead of the machine's

  Pacer pacer;
  bool started = false;
  bool flip_pending = false;  // a page was shown: it goes on screen at the retrace it waits for
  uint64_t flip_retrace = 0;
  int64_t last_look_ns = 0;   // when the picture was last compared outside a flip
  uint64_t slept_until = 0;   // the instant the host last slept to, until it looks at its events
  EventLook events;
  bool user_paused = false;
  bool focus_paused = false;
  uint64_t pause_at_retrace = 0;  // frame advance: the display period the machine pauses at again (0: none)
  bool rewind_held = false;       // practice: the rewind key is down
  bool end_queued = false;
  uint16_t sent_x = 0, sent_y = 0;  // the stick as the machine last heard of it
  int volume = 100;  // percent, as the volume keys left it
  bool muted = false;
  std::string note;  // shown over the picture until `note_until_ns`
  int64_t note_until_ns = 0;
  Run* run = nullptr;  // its recording, kept in memory, the replay it plays, and its parking
  ReplayViewer viewer;
  std::string status;  // a replay's line under the picture
  // The sound is left out (another speed): what plays has faded, and the speaker's changes go
  // unheard until it comes back at the speaker's state of that moment.
  bool sound_out = false;
  // Over the picture as the keys toggle them, and the sound and picture they choose.
  bool input_display = false;
  InputTracker input;  // follows the machine's input whether shown or not
  InputShown input_shown;
  bool help = false;
  bool scanlines = false;
  bool speaker_sound = false;
};

// A practice run's parked hook: keeps its moments and, while the rewind key is held, steps back
// through them, showing each; let go, the game plays on from there.
void window_parked(WindowHost& h, Run& run, PracticeRewind& rewind);

// How long a note such as the new volume stays on the picture.
inline constexpr int64_t NOTE_NS = 1'000'000'000;

// The wall clock the host paces by.
int64_t host_now_ns();
bool paused(const WindowHost& h);
// A note over the picture for a second.
void show_note(WindowHost& h, const std::string& note);
// Shows the pause sign, the note and the status line as they stand now.
void show_signs(WindowHost& h);
// Fades the sound out until the machine runs in real time again.
void leave_sound_out(WindowHost& h);

}  // namespace vormix::frontend
