// One 64-bit digest of everything the game and the machine hold.
#pragma once
#include <cstdint>
#include <string>

#include "program.h"

namespace vormix {

uint64_t state_hash(const Program& p);
std::string state_hash_hex(const Program& p);

}  // namespace vormix
