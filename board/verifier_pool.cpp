#include "board/verifier_pool.h"

namespace vormix::board {

VerifierPool::VerifierPool(size_t workers, size_t queue_length, Verifier verify)
    : queue_length_(queue_length), verify_(std::move(verify)) {
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

VerifierPool::~VerifierPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (Job& job : queue_) job.outcome.set_value({false, "the server is shutting down", {}});
}

std::optional<std::future<VerifyOutcome>> VerifierPool::submit(std::string replay) {
  std::lock_guard lock(mutex_);
  if (stopping_ || queue_.size() >= queue_length_) return std::nullopt;
  queue_.push_back({std::move(replay), {}});
  std::future<VerifyOutcome> f = queue_.back().outcome.get_future();
  ready_.notify_one();
  return f;
}

size_t VerifierPool::waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void VerifierPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      job.outcome.set_value(verify_(job.replay));
    } catch (const std::exception& e) {
      job.outcome.set_value({false, std::string("the replay could not be played: ") + e.what(), {}});
    }
  }
}

}  // namespace vormix::board
