// The three phases of the attract sequence, one step per frame.
#include "title/attract.h"

#include "data/tables.h"
#include "display/effects.h"
#include "title/panels.h"

namespace vormix {
namespace {

constexpr int MONSTERS = 4;
constexpr int16_t THANKS_AT = 300;
constexpr int16_t CREDITS_AT = 600;
constexpr int16_t EYE_ROLL_FRAMES = 6;
constexpr int16_t STAR_COLOUR = 14;
constexpr int16_t FRIGHTENED_COLOUR = 9;

// The first 9 of every 16 frames.
bool first_beat(const Program& p) { return (static_cast<uint16_t>(p.game.frame_counter) & 15) <= 8; }

// Brings the monsters on one at a time, with counter as the index of the one whose turn it is.
// Each starts from the parking spot, turns up at the turning spot and stops at its resting place.
// The spots are matched by equality, so a step that jumped over one would miss the turn or the
// stop.
void introduce(Program& p, AttractState& s) {
  ActorTable& a = p.actors;
  const int m = s.counter;
  if (a.pos[m] == PARKING_SPOT) {
    a.face_colour[m] = 15;
    a.body_colour[m] = data::actor_colours[m];
    a.move_dir[m] = DIR_LEFT;
    show_monster_caption(p, m);
  } else if (a.pos[m] == resting_place(m)) {
    a.move_dir[m] = DIR_NONE;
    ++s.counter;
  } else if (a.pos[m] == TURNING_SPOT) {
    a.move_dir[m] = DIR_UP;
  }
  // Whoever's turn it is now walks with a swinging skirt; once all four stand, that is the
  // hero's entry, still invisible.
  a.body_frame[s.counter] = &data::monster_body_frames[first_beat(p) ? 1 : 0];
  // The counter changes meaning here, from monster index to frames shown. It must restart at 0, or
  // show_panels would not draw the help panel.
  if (s.counter == MONSTERS) {
    s.phase = AttractPhase::panels;
    s.counter = 0;
  }
}

// The counter is the number of frames spent in this phase: the help panel is drawn at 0, the
// thanks at 300 and the credits at 600.
void show_panels(Program& p, AttractState& s) {
  if (s.counter == 0) draw_help_panel(p);
  if (s.counter == THANKS_AT) draw_thanks_panel(p);
  if (s.counter == CREDITS_AT) draw_credits_panel(p);
  // Standing still, the monsters show their eyes by heading: they look round.
  if (p.game.frame_counter % EYE_ROLL_FRAMES == 0)
    for (int m = 0; m < MONSTERS; ++m) p.actors.heading[m] = w16((p.actors.heading[m] + 1) % 4);
  ++s.counter;
  if (s.counter == PANEL_FRAMES) {
    s.phase = AttractPhase::starring;
    s.counter = 0;
  }
}

// The hero walks past the monsters and removes them in reverse order of arrival. The counter k is
// the number already gone, so k = 0 looks for monster 3 and k = 3 for monster 0.
void star(Program& p, AttractState& s) {
  ActorTable& a = p.actors;
  const int k = s.counter;
  if (a.pos[HERO] == PARKING_SPOT) {
    draw_starring_panel(p);
    a.face_colour[HERO] = STAR_COLOUR;
    a.body_colour[HERO] = STAR_COLOUR;
    a.move_dir[HERO] = DIR_LEFT;
    for (int m = 0; m < MONSTERS; ++m) {
      a.body_colour[m] = FRIGHTENED_COLOUR;
      a.face_frames[m] = data::frightened_face_frames.data();
    }
  } else if (a.pos[HERO] == resting_place(MONSTERS - 1 - k)) {
    const int m = MONSTERS - 1 - k;
    // The points go one byte column right of where the monster stood.
    a.pos[m] = w16(resting_place(m) + 1);
    show_points(p, k, m);
    a.face_colour[m] = 0;
    a.body_colour[m] = 0;
    // Parked only after show_points, because the points belong at the position set just above.
    a.pos[m] = PARKING_SPOT;
    ++s.counter;
  } else if (a.pos[HERO] == TURNING_SPOT) {
    a.move_dir[HERO] = DIR_UP;
  }
  const bool shut = first_beat(p);
  // The hero has either face frames or a body frame, never both: shut for 9 frames of every 16,
  // open for the other 7.
  a.face_frames[HERO] = shut ? nullptr : data::hero_open_frames.data();
  a.body_frame[HERO] = shut ? &data::hero_shut_frames[0] : nullptr;
  for (int m = 0; m < MONSTERS; ++m) a.body_frame[m] = &data::monster_body_frames[shut ? 2 : 3];
  // Leaving at 4 also keeps the next step from asking for the resting place of monster -1.
  if (s.counter == MONSTERS) s.phase = AttractPhase::over;
}

}  // namespace

// Must run before the first attract_step: introduce and star recognise an actor that has yet to
// enter by its being at the parking spot.
void set_up_attract_actors(Program& p) {
  ActorTable& a = p.actors;
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    a.speed[i] = 1;
    a.face_colour[i] = 0;
    a.body_colour[i] = 0;
    a.pos[i] = PARKING_SPOT;
    a.shift[i] = 0;
    a.move_dir[i] = DIR_NONE;
    a.heading[i] = DIR_LEFT;
    a.face_frames[i] = data::monster_eyes_frames.data();
    a.body_frame[i] = &data::monster_body_frames[0];
  }
  a.face_frames[HERO] = data::hero_open_frames.data();
  a.body_frame[HERO] = nullptr;
}

// A phase change takes effect on the next call. Once the phase is over, further calls change
// nothing.
void attract_step(Program& p, AttractState& s) {
  switch (s.phase) {
    case AttractPhase::introduction: introduce(p, s); break;
    case AttractPhase::panels: show_panels(p, s); break;
    case AttractPhase::starring: star(p, s); break;
    case AttractPhase::over: break;
  }
}

}  // namespace vormix
