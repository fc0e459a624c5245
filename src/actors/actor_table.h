// Actor reset and the geometry of plane offsets.
#pragma once
#include <cstdint>

#include "program.h"

namespace vormix {

constexpr int16_t column_of(int16_t pos) { return static_cast<int16_t>(static_cast<uint16_t>(pos) % 40); }
constexpr int16_t cell_row_of(int16_t pos) { return static_cast<int16_t>(static_cast<uint16_t>(pos) / 320); }
constexpr int16_t pixel_row_of(int16_t pos) { return static_cast<int16_t>(static_cast<uint16_t>(pos) / 40); }
constexpr bool row_aligned(int16_t pos) { return static_cast<uint16_t>(pos) % 320 < 40; }

// Every actor back to its start data; the first step of new_life.
void reset_actors(Program& p, int16_t player_count);

}  // namespace vormix
