// The board's answers kept for a moment: under many readers each period is read from the
// database at most once in `ttl` seconds, and again at once after a game is stored here; while one
// reader reads it the others get the answer before. A board served by several servers shows
// another server's new game within `ttl`.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "board/store.h"

namespace vormix::board {

class BoardCache {
 public:
  explicit BoardCache(double ttl) : ttl_(ttl) {}
  // The answer for `period` on the UTC day of `wall`, at steady time `now`: `make()` when the
  // kept one is older than ttl, of another day, or older than a forget(). `make` may throw;
  // nothing is kept then.
  std::string get(Period period, int64_t wall, double now, const std::function<std::string()>& make);
  void forget();  // a game was stored

 private:
  struct Entry {
    bool valid = false;
    int64_t day = 0;
    double made = 0;
    uint64_t generation = 0;
    std::string body;
  };
  double ttl_;
  std::mutex mutex_;
  uint64_t generation_ = 0;
  std::array<Entry, 3> entries_;
  std::array<std::mutex, 3> making_;
};

}  // namespace vormix::board
