// Checking a submitted replay: the board plays it itself, headless and in-process, and keeps
// only what its own playback measured.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vormix::board {

struct VerifyLimits {
  size_t max_bytes = size_t{4} << 20;  // a five-hour game is well under 1 MiB
  // Display periods (60 a second): five hours, and the bound on the work of one game.
  uint64_t max_periods = 5ull * 3600 * 60;
};

// What the server measured of a game that played back to its recorded end.
struct VerifiedGame {
  int score = 0;    // the best score of any player in the run
  int level = 0;    // the highest level any player reached
  int players = 0;  // 1 or 2
  uint64_t periods = 0;
  uint16_t seed = 0;
  uint64_t final_hash = 0;
  std::string replay;  // the replay in its plain written form: what is stored and served
  std::string digest;  // SHA-256 of `replay`, hex: one game, however often it is sent
};

struct VerifyOutcome {
  bool ok = false;
  std::string reason;  // one line, when not ok
  VerifiedGame game;
};

// The replay's bytes in, a verified game or the reason it is refused out.
VerifyOutcome verify_replay(std::string_view bytes, const VerifyLimits& limits);

}  // namespace vormix::board
