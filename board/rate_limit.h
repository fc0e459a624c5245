// Token buckets by key (a client address, a player's name): each key may spend `burst` at once
// and earns `per_minute` back over a minute. Time is given by the caller, in seconds.
#pragma once
#include <mutex>
#include <string>
#include <unordered_map>

namespace vormix::board {

struct RateLimit {
  double per_minute = 0;  // 0: no limit
  double burst = 1;
};

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit, size_t max_keys = 100000) : limit_(limit), max_keys_(max_keys) {}
  // Spends one token of `key` at time `now`; false when it has none left. `retry_after` is then
  // the whole seconds until it has one.
  bool take(const std::string& key, double now, int& retry_after);
  size_t size();  // keys held

 private:
  struct Bucket {
    double tokens = 0;
    double at = 0;
  };
  void forget_full(double now);

  RateLimit limit_;
  size_t max_keys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace vormix::board
