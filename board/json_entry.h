// How a stored game is written in the board's answers.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "board/store.h"

namespace vormix::board {

std::string iso_date(int64_t seconds);
nlohmann::json entry_json(const GameRow& g);

}  // namespace vormix::board
