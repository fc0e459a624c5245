// The calls between the game's side of the page (WebAssembly) and its JavaScript side. The
// JavaScript side is frontends/web/page_library.js (imports) and page.js (which calls the exports).
#pragma once
#include <cstdint>

extern "C" {

// What the page asks the next run to be.
struct PageLaunch {
  int32_t seed;          // 0..65535
  int32_t stop_retrace;  // end the run at this retrace (0: never), keeping its picture
  int32_t fast;          // 1: run unpaced, as fast as the processor allows
  int32_t replay_size;   // bytes of replay text to take with vormix_take_replay, 0: a live run
  int32_t seek;          // unpaced to the start of this display period (0: none), then paced and paused
  int32_t seek_before;   // 1: to the last step before the start of that period instead
  int32_t practice_level;  // a live run that is practice: its games start at this level (0: no practice)
  int32_t practice_lives;  // and with these men
  // 1: the replay is played unseen to `seek`, from where the run is the player's, a practice run;
  // 2: the same, the replay being the practice run's own record, which notes the return to `seek`.
  int32_t take_over;
};

// One speaker change as the page reads it.
struct PageSound {
  double cycles;
  uint32_t divisor;
  uint32_t on;
};

// What the page may read at any moment.
struct PageStatus {
  double cycles;
  double retrace;
  int32_t phase;  // vormix::Phase
  int32_t score;
  int32_t high_score;
  int32_t video_mode;
  int32_t running;  // 1 while a run is under way
  int32_t run_count;
  int32_t hero_x, hero_y;  // the hero's place in the play loop
  int32_t hero_dir;        // the way the hero moves, and the one he will take at the next turn
  int32_t hero_wish;
};

// Imports. Those marked "waits" give the browser control until the page resumes the program.
void vormix_next_launch(PageLaunch* launch);                 // waits
double vormix_wait_frame(double cycles);                     // waits; returns the virtual time due
void vormix_yield();                                         // waits, briefly
void vormix_take_replay(char* text, int32_t size);
void vormix_gamepad_at_start();  // a gamepad there now puts its stick, at rest, on the game port
void vormix_present(const uint8_t* rgba, int32_t width, int32_t height);
void vormix_sound(const PageSound* changes, int32_t count);
int32_t vormix_storage_load(const char* directory);  // 1 loaded, 0 nothing stored, -1 refused
void vormix_storage_save(const char* directory);
// A seek has reached display period `retrace`: the page pauses there.
void vormix_seek_reached(double retrace);
// A mark of the replay viewer (kind: vormix::frontend::Mark) at display period `retrace`.
void vormix_mark(int32_t kind, double retrace, int32_t level);
// Input the machine delivered during display period `retrace` (kind: InputEvent::Kind).
void vormix_input(double retrace, int32_t kind, int32_t scan, int32_t ch, int32_t x, int32_t y);
// `recording`: the replay of a live run (empty for a replay); `screen`: the text screen left
// behind, as text (empty when the picture is the graphics mode's).
void vormix_run_ended(double retrace, const char* hash, int32_t how, const char* error, const char* recording,
                      const char* screen);

}
