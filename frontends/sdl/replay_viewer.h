// What the window adds to a replay it plays (--play): the speed, a quarter to eight times real
// time, silent away from real time; a display period forward and back while paused; 10 s back and
// forward; the previous and next level start or life lost; the seek bar (seek_bar.h) with the
// period and the game's time, shown while the viewer is used; and "take over", which stops
// feeding the replay's input and lets the player play on from the moment shown, as a practice
// run. And, in any run, the key that keeps the game played so far as a replay.
//
// Whatever moves the playback in time is done in the run's parked hook, at the start of a display
// period: keys only ask for it, and a paused window lets the game on to its next park for it.
#pragma once
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/run.h"
#include "common/viewer_marks.h"
#include "common/viewer_seek.h"
#include "platform/machine.h"
#include "sdl/key_bindings.h"
#include "sdl/signs.h"

namespace vormix::frontend {

struct WindowHost;

inline constexpr uint64_t SEEK_PERIODS = 600;  // 10 s
// The seek bar stays this long after the viewer was last used.
inline constexpr int64_t SEEK_BAR_NS = 2'000'000'000;

struct ReplayViewer {
  bool started = false;  // parks every period; the marks are known
  ViewerTimeline line;
  std::vector<ViewerMark> marks;
  uint64_t shown = 0;  // the display period shown: where the playback last parked for the window
  uint64_t last = 0;   // the last period a seek may go to (the replay ends in the next)
  std::optional<uint64_t> seek_to;
  int steps_back = 0;      // frame back: to the park before the one shown, so many times
  uint64_t pause_at = 0;   // a frame advance: paused again from this period on
  bool wants_park = false;  // a paused window lets the game on to its next park
  int64_t status_ns = 0;    // when the line under the picture was last written
  // The seek bar and its line show until `bar_until_ns`, while paused, while held by the mouse,
  // and always when the player keeps it on.
  bool bar_stays = false;
  int64_t bar_until_ns = 0;
  bool dragging = false;
  bool bar_drawn = false;  // as the signs last showed it
};

// The line under the picture: the period, of how many, the game's time and the speed (a
// percent of real time, as play_speed.h has them).
std::string viewer_status(const ReplayViewer& v, int percent);

// True while the window plays a replay's input (not after the player took it over): the player's
// own game input goes nowhere then.
bool fed_by_replay(const WindowHost& h);

// A key of the viewer's (in a playback) or the one that saves the replay; false for any other.
bool viewer_action(WindowHost& h, platform::Machine& m, KeyAction action, bool repeat);

// The line under the picture as the playback stands now (it is written only so often as it runs).
void viewer_show_status(WindowHost& h);

// The viewer's part of the signs: the seek bar and its line while the bar shows, else neither.
void viewer_signs(WindowHost& h, Signs& signs);
// The mouse in a playback: moving shows the bar; a press on it, and a drag from there, seek.
void viewer_mouse(WindowHost& h, const SDL_Event& e);
// The bar goes once its time is up.
void viewer_tick(WindowHost& h, int64_t now);

// The run's parked hook in a playback.
void viewer_parked(WindowHost& h, Run& run);

}  // namespace vormix::frontend
