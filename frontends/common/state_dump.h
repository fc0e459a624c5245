// The program's state as one JSON object.
#pragma once
#include <nlohmann/json.hpp>

#include "program.h"

namespace vormix::frontend {

nlohmann::ordered_json state_json(const Program& p);

}  // namespace vormix::frontend
