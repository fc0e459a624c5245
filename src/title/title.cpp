// The title screen: set-up, then one frame after another of the attract sequence until a key
// chooses a game or quit, or the sequence has run to its end (the demonstration game).
#include "title/title.h"

#include "display/render.h"
#include "platform/machine.h"
#include "title/attract.h"
#include "title/runners.h"
#include "title/title_screen.h"

namespace vormix {
namespace {

constexpr int16_t NO_CHOICE = -2;

// One character from the console, if one waits: a player count, TITLE_QUIT, or NO_CHOICE.
int16_t read_choice(Program& p) {
  if (!platform::dos_char_waiting(p.machine)) return NO_CHOICE;
  const uint8_t ch = platform::dos_read_char(p.machine);
  if (ch == '1') return 1;
  if (ch == '2') return 2;
  if (ch == 'Q' || ch == 'q') return TITLE_QUIT;
  return NO_CHOICE;
}

}  // namespace

int16_t run_title(Program& p) {
  p.phase = Phase::title;
  p.game.frame_counter = 0;
  p.game.background_page = PAGE_2;
  p.game.pill_flags = 0;
  draw_title_screen(p);
  set_up_attract_actors(p);

  AttractState attract;
  Runners runners = RUNNER_STARTS;
  for (;;) {
    attract_step(p, attract);
    const int16_t choice = read_choice(p);
    if (choice != NO_CHOICE) return choice;
    if ((p.game.frame_counter & 1) != 0) move_runners(p, runners);
    render_frame(p, 0);
    if (attract.phase == AttractPhase::over) return 0;
  }
}

}  // namespace vormix
