// The board's HTTP interface:
//   POST /api/games             multipart/form-data: replay (the file) and name
//   GET  /api/board             the best 100 games; ?period=today|month|all (all by default)
//   GET  /api/games/ID          one game
//   GET  /api/games/ID/replay   its replay
// Every refusal is a 4xx or 503 with {"error": "one line"}.
#pragma once
#include <httplib.h>

#include <cstdint>
#include <functional>

#include "board/board_cache.h"
#include "board/config.h"
#include "board/rate_limit.h"
#include "board/store.h"
#include "board/verifier_pool.h"

namespace vormix::board {

struct Board {
  Board(const Config& c, Store& s, VerifierPool& v)
      : config(c),
        store(s),
        verifiers(v),
        submit_by_address(c.submit_per_address),
        submit_by_name(c.submit_per_name),
        read_by_address(c.read_per_address),
        cache(c.board_cache_seconds) {}
  const Config& config;
  Store& store;
  VerifierPool& verifiers;
  RateLimiter submit_by_address, submit_by_name, read_by_address;
  BoardCache cache;
  std::function<int64_t()> wall_clock;   // seconds since 1970: the date a game is stored with
  std::function<double()> steady_clock;  // seconds: rate limits and request time
  std::function<void(const std::string&)> log;
};

// The clocks of a real server and a log line on standard error.
void use_system_clocks_and_log(Board& board);
// Timeouts, sizes and threads of the server, and the routes.
void configure_server(httplib::Server& server, Board& board);
// bind_to_port with a listen queue long enough for many clients connecting at once: the port,
// or -1. Port 0: any free port.
int bind_server(httplib::Server& server, const std::string& host, int port);

}  // namespace vormix::board
