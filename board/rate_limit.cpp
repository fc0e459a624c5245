#include "board/rate_limit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vormix::board {

bool RateLimiter::take(const std::string& key, double now, int& retry_after) {
  if (limit_.per_minute <= 0) return true;
  const double rate = limit_.per_minute / 60.0;
  std::lock_guard lock(mutex_);
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    if (buckets_.size() >= max_keys_) forget_full(now);
    found = buckets_.emplace(key, Bucket{limit_.burst, now}).first;
  }
  Bucket& b = found->second;
  b.tokens = std::min(limit_.burst, b.tokens + std::max(0.0, now - b.at) * rate);
  b.at = std::max(b.at, now);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  retry_after = std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / rate)));
  return false;
}

size_t RateLimiter::size() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

// A full bucket is the same as no bucket: those are dropped so the table stays bounded. When
// every key is busy the oldest half goes, which only ever lets a client through early.
void RateLimiter::forget_full(double now) {
  const double rate = limit_.per_minute / 60.0;
  std::erase_if(buckets_, [&](const auto& kv) {
    return kv.second.tokens + std::max(0.0, now - kv.second.at) * rate >= limit_.burst;
  });
  if (buckets_.size() < max_keys_) return;
  std::vector<double> times;
  times.reserve(buckets_.size());
  for (const auto& kv : buckets_) times.push_back(kv.second.at);
  std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
  const double middle = times[times.size() / 2];
  std::erase_if(buckets_, [&](const auto& kv) { return kv.second.at <= middle; });
}

}  // namespace vormix::board
