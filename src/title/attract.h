// The attract sequence: monster introduction, panels, and the hero eating the monsters.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

inline constexpr int16_t PARKING_SPOT = 5318;  // right edge, row 132: actors wait here unseen
inline constexpr int16_t TURNING_SPOT = 5287;  // in front of the box: walkers turn up here
constexpr int16_t resting_place(int monster) { return w16(1927 + 640 * monster); }

enum class AttractPhase : uint8_t { introduction, panels, starring, over };

inline constexpr int16_t PANEL_FRAMES = 900;

struct AttractState {
  AttractPhase phase = AttractPhase::introduction;
  // The monster whose turn it is, the frames of the panels so far, or the monsters eaten.
  int16_t counter = 0;
};

// All five actors parked, invisible, with the monsters' eyes and the hero's open mouth.
void set_up_attract_actors(Program& p);
// One frame's step of the sequence, before the keys, runners and render.
void attract_step(Program& p, AttractState& s);

}  // namespace vormix
