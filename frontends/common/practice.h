// A practice run: its one-player games start at a chosen level with a chosen number of men, and
// nothing it scores is kept as a best score.
#pragma once

namespace vormix::frontend {

inline constexpr int PRACTICE_LEVEL_MIN = 1;
inline constexpr int PRACTICE_LEVEL_MAX = 255;
// Up to 7 men, so that the spare ones stand to the right of the score on the status line.
inline constexpr int PRACTICE_LIVES_MIN = 1;
inline constexpr int PRACTICE_LIVES_MAX = 7;

struct PracticeStart {
  int level = 1;
  int lives = 3;
  bool operator==(const PracticeStart&) const = default;
};

inline bool practice_start_valid(const PracticeStart& p) {
  return p.level >= PRACTICE_LEVEL_MIN && p.level <= PRACTICE_LEVEL_MAX && p.lives >= PRACTICE_LIVES_MIN &&
         p.lives <= PRACTICE_LIVES_MAX;
}

}  // namespace vormix::frontend
