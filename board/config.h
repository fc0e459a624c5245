// The command line of vormix-board.
#pragma once
#include <string>
#include <vector>

#include "board/rate_limit.h"
#include "board/verify.h"

namespace vormix::board {

struct Config {
  std::string host = "127.0.0.1";
  int port = 8790;
  std::string db;  // empty: default_database()
  std::string site;  // a folder served at / beside the API (the page's build/web/site), or none
  std::vector<std::string> cors_origins;  // exact origins ("https://example.org") answered with CORS headers
  size_t workers = 0;  // 0: one per processor
  size_t queue = 64;
  size_t http_threads = 256;  // each open connection holds one while it lives
  int request_seconds = 10;   // a request not read whole by then is cut off
  double board_cache_seconds = 1;  // how long an answer of GET /api/board is kept
  RateLimit submit_per_address{30, 10};
  RateLimit submit_per_name{30, 10};
  RateLimit read_per_address{0, 1};
  VerifyLimits limits;
  bool allow_root = false;
  bool quiet = false;
};

enum class ConfigOutcome { run, done, usage_error };

// `done`: --help or --version in `message`; `usage_error`: one line in `message`.
ConfigOutcome parse_config(int argc, const char* const* argv, Config& config, std::string& message);

}  // namespace vormix::board
