// The workers that play submitted replays: a fixed number of threads and a bounded queue of
// replays waiting for one. A full queue refuses at once rather than letting waits grow.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/verify.h"

namespace vormix::board {

class VerifierPool {
 public:
  using Verifier = std::function<VerifyOutcome(std::string_view)>;
  VerifierPool(size_t workers, size_t queue_length, Verifier verify);
  ~VerifierPool();  // finishes the replays already taken, answers the rest as refused
  VerifierPool(const VerifierPool&) = delete;
  VerifierPool& operator=(const VerifierPool&) = delete;

  // The outcome to come, or nothing when the queue is full.
  std::optional<std::future<VerifyOutcome>> submit(std::string replay);
  size_t waiting();

 private:
  struct Job {
    std::string replay;
    std::promise<VerifyOutcome> outcome;
  };
  void work();

  size_t queue_length_;
  Verifier verify_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vormix::board
