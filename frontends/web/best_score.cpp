#include "best_score.h"

#include <cstdio>

namespace vormix::frontend {

int16_t best_score(const Program& p) {
  const GameState& g = p.game;
  if (p.phase == Phase::game && g.score > g.high_score) return g.score;
  return g.high_score;
}

bool raise_stored_score(const std::string& path, int16_t best) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  unsigned char word[2] = {};
  bool ok = std::fseek(f, -2, SEEK_END) == 0 && std::fread(word, 1, 2, f) == 2;
  const auto stored = static_cast<int16_t>(word[0] | word[1] << 8);
  if (ok && best > stored) {
    const auto value = static_cast<uint16_t>(best);
    word[0] = static_cast<unsigned char>(value & 0xFF);
    word[1] = static_cast<unsigned char>(value >> 8);
    ok = std::fseek(f, -2, SEEK_END) == 0 && std::fwrite(word, 1, 2, f) == 2;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace vormix::frontend
