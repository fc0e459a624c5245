// Moments kept as a run goes, to return to any display period of it: one every `spacing` periods
// in a ring of at most `capacity`; when it is full, every other moment goes and the spacing
// doubles, so that a run of any length is covered in bounded memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/moment.h"

namespace vormix::frontend {

struct Timeline {
  std::vector<std::unique_ptr<Moment>> moments;  // oldest first
  uint64_t spacing = 120;
  size_t capacity = 64;
};

// At a park: keeps this moment when one is due.
void timeline_note(Timeline& t, const Run& run);
// Forgets the moments after display period `retrace` (a future left behind).
void timeline_forget_after(Timeline& t, uint64_t retrace);
// The latest moment at or before `retrace`, or null.
const Moment* timeline_before(const Timeline& t, uint64_t retrace);
size_t timeline_bytes(const Timeline& t);

// Inside the parked hook: returns to display period `retrace` of the game's timeline, from the
// latest moment kept at or before it and forward, with the frontend's hosts kept out and the input
// of the timeline's log given again on the way; what was delivered after that period leaves the
// log. Ends in the state of playing straight through. False (nothing changed) with no moment that
// early; false also when the program ended on the way.
bool seek(Run& run, const Timeline& t, uint64_t retrace);

}  // namespace vormix::frontend
