// The program's state as one JSON object.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "program.h"

namespace vormix::frontend {

nlohmann::ordered_json state_json(const Program& p);

// `state` with "high_score_saved" after its "high_score": the word the game wrote to VORMIX.EXE,
// or null when it wrote none.
nlohmann::ordered_json with_saved_word(const nlohmann::ordered_json& state, std::optional<int16_t> saved);

}  // namespace vormix::frontend
