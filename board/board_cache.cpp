#include "board/board_cache.h"

namespace vormix::board {

std::string BoardCache::get(Period period, int64_t wall, double now, const std::function<std::string()>& make) {
  if (ttl_ <= 0) return make();
  const auto at = static_cast<size_t>(period);
  const int64_t day = utc_day(wall);
  auto fresh = [&](const Entry& e) { return e.valid && e.day == day && now - e.made < ttl_ && now >= e.made; };
  {
    std::lock_guard lock(mutex_);
    if (fresh(entries_[at])) return entries_[at].body;
  }
  // One reader makes the answer; the others of the same period wait for it.
  std::lock_guard making(making_[at]);
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (fresh(entries_[at])) return entries_[at].body;
    generation = generation_;
  }
  std::string body = make();
  std::lock_guard lock(mutex_);
  // A game stored while the answer was made may be missing from it: then it is not kept.
  if (generation == generation_) entries_[at] = {true, day, now, generation, body};
  return body;
}

void BoardCache::forget() {
  std::lock_guard lock(mutex_);
  ++generation_;
  for (Entry& e : entries_) e.valid = false;
}

}  // namespace vormix::board
