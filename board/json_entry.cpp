/*
 * Turns a stored game into a JSON object, with its submission time in seconds written as UTC text:
 * 0 becomes "1970-01-01T00:00:00Z".
 */
#include "board/json_entry.h"

#include <ctime>

namespace vormix::board {

std::string iso_date(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r converts to UTC, which the literal Z in the format promises.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

nlohmann::json entry_json(const GameRow& g) {
  return {{"id", g.id},           {"name", g.name},   {"score", g.score},
          {"level", g.level},     {"players", g.players}, {"periods", g.periods},
          {"seed", g.seed},       {"hash", g.final_hash}, {"date", iso_date(g.submitted_at)}};
}

}  // namespace vormix::board
