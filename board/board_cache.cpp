#include "board/board_cache.h"

namespace vormix::board {

std::string BoardCache::get(Period period, int64_t wall, double now, const std::function<std::string()>& make) {
  if (ttl_ <= 0) return make();
  const auto at = static_cast<size_t>(period);
  const int64_t day = utc_day(wall);
  auto fresh = [&](const Entry& e) {
    return e.valid && e.generation == generation_ && e.day == day && now - e.made < ttl_ && now >= e.made;
  };
  std::unique_lock making(making_[at], std::defer_lock);
  {
    std::lock_guard lock(mutex_);
    const Entry& e = entries_[at];
    if (fresh(e)) return e.body;
    // While one reader makes the new answer the others are given the one before, of the same day.
    if (!making.try_lock()) {
      if (e.valid && e.day == day) return e.body;
    }
  }
  if (!making.owns_lock()) making.lock();
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (fresh(entries_[at])) return entries_[at].body;
    generation = generation_;
  }
  std::string body = make();
  std::lock_guard lock(mutex_);
  // Made from what was stored when it began: kept, and fresh unless a game came meanwhile.
  entries_[at] = {true, day, now, generation, body};
  return body;
}

void BoardCache::forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

}  // namespace vormix::board
