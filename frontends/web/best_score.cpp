/*
 * Picks the score to keep and patches it into the file's bytes in place, reading the stored word
 * first so that it only rises.
 */
#include "best_score.h"

namespace vormix::frontend {

int16_t best_score(const Program& p) {
  const GameState& g = p.game;
  if (p.phase == Phase::game && g.score > g.high_score) return g.score;
  return g.high_score;
}

std::optional<int16_t> stored_word(const std::vector<uint8_t>& file) {
  if (file.size() < 2) return std::nullopt;
  // Low byte first, signed: 2C 01 gives 300, FF FF gives -1.
  return static_cast<int16_t>(file[file.size() - 2] | file[file.size() - 1] << 8);
}

bool raise_stored_score(std::vector<uint8_t>& file, int16_t best) {
  const std::optional<int16_t> stored = stored_word(file);
  if (!stored || best <= *stored) return false;
  const auto value = static_cast<uint16_t>(best);
  file[file.size() - 2] = static_cast<uint8_t>(value & 0xFF);
  file[file.size() - 1] = static_cast<uint8_t>(value >> 8);
  return true;
}

}  // namespace vormix::frontend
