// The pictures a run shows, display period by display period, computed headless in-process: the
// reference a frontend's pictures are compared with, and the game's own delay in answering a key.
#pragma once
#include <cstdint>
#include <vector>

#include "common/key_script.h"
#include "common/options.h"

namespace vormix::latency {

using Picture = std::vector<uint32_t>;  // 320 x 200, 0xRRGGBB

// The picture on display during each period [from, to] of the run `base` (seed, start, DOS
// drive) with the scripted keys `keys`: element i is period from + i's, shown from the retrace
// that begins it.
std::vector<Picture> run_pictures(const frontend::Options& base, const std::vector<frontend::ScriptedKey>& keys,
                                  uint64_t from, uint64_t to);

// The game's own delay: how many display periods after the last of `keys` (stamped at the start
// of its period k) the picture first differs from the run without it, looking up to `within`
// periods; -1 when it never does.
int game_delay(const frontend::Options& base, const std::vector<frontend::ScriptedKey>& keys, int within);

}  // namespace vormix::latency
