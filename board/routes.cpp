/*
 * Turns HTTP requests into calls on the verifier pool, the store and the cache, and answers in
 * JSON or with a stored replay. A request first meets the pre-routing handler, which adds the
 * cross-origin headers and charges reads to the client's address, then the handler of its route. A
 * submission is rate limited, read within bounds, verified, and only then stored. Handlers on
 * several threads share one Board by reference, so it must outlive the server. Its clocks and log
 * must be set before the first request, since calling an empty std::function throws.
 */
#include "board/routes.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "board/json_entry.h"
#include "board/player_name.h"
#include "common/replay.h"

namespace vormix::board {
namespace {

using httplib::Request;
using httplib::Response;

constexpr int BOARD_SIZE = 100;
constexpr size_t NAME_FIELD_MAX = 256;
// What a form may carry besides the replay: the name, the parts' headers and boundaries.
constexpr size_t FORM_OVERHEAD = 64 * 1024;

// A reason as it may be shown and logged: one line of printable ASCII.
std::string printable(std::string_view text) {
  std::string out;
  for (const char ch : text.substr(0, 300)) {
    const auto c = static_cast<unsigned char>(ch);
    out += c >= 0x20 && c < 0x7f ? ch : '?';
  }
  return out;
}

void send_json(Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // With the replace handler, invalid UTF-8 in a string becomes a replacement character; by
  // default dump would throw.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", "application/json");
}

void refuse(Response& res, int status, std::string_view reason) {
  send_json(res, status, {{"error", printable(reason)}});
}

void refuse_retry(Response& res, int status, std::string_view reason, int seconds) {
  refuse(res, status, reason);
  res.set_header("Retry-After", std::to_string(seconds));
}

std::string default_reason(int status) {
  switch (status) {
    case 400: return "a malformed request";
    case 404: return "no such resource";
    case 405: return "method not allowed";
    case 408: return "the request took too long";
    case 413: return "the request is too large";
    case 414: return "the address is too long";
    case 429: return "too many requests";
    default: return status >= 500 ? "the server failed" : "refused";
  }
}

// Echoes the one origin that matched, as the header cannot hold a list. Vary tells caches that the
// answer depends on who asked.
void add_cors(const Board& board, const Request& req, Response& res) {
  const std::string origin = req.get_header_value("Origin");
  if (origin.empty()) return;
  for (const std::string& allowed : board.config.cors_origins) {
    if (origin != allowed) continue;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
    return;
  }
}

// The parts of a submission, read with the body's size and time bounded.
struct Submission {
  std::string replay, name;
  // The flags tell a field sent empty from one not sent at all.
  bool have_replay = false, have_name = false;
  int status = 0;  // set when the body was refused as it came
  std::string reason;
};

// Streams the parts into `s`: the first callback picks the target for each part, the second
// appends its data there, and `field` carries the choice between them. A part with another name,
// or a second replay or name, leaves it null, and its data is read and dropped.
void read_submission(const Board& board, const httplib::ContentReader& reader, Submission& s) {
  const double deadline = board.steady_clock() + board.config.request_seconds;
  const size_t max_replay = board.config.limits.max_bytes;
  std::string* field = nullptr;
  size_t field_max = 0;
  auto in_time = [&] {
    // Checked only when a part or data arrives; a sender that goes silent is left to the read
    // timeout set in configure_server.
    if (board.steady_clock() <= deadline) return true;
    s.status = 408;
    s.reason = "the request was not sent in " + std::to_string(board.config.request_seconds) + " s";
    return false;
  };
  const bool read = reader(
      [&](const httplib::MultipartFormData& part) {
        if (!in_time()) return false;
        field = nullptr;
        if (part.name == "replay" && !s.have_replay) {
          s.have_replay = true;
          field = &s.replay;
          field_max = max_replay;
        } else if (part.name == "name" && !s.have_name) {
          s.have_name = true;
          field = &s.name;
          field_max = NAME_FIELD_MAX;
        }
        return true;
      },
      [&](const char* data, size_t length) {
        if (!in_time()) return false;
        if (field == nullptr) return true;
        // The field never holds more than field_max, so the subtraction cannot wrap. With 250 of
        // 256 bytes held, a chunk of 6 fits and one of 7 is refused before it is copied.
        if (length > field_max - field->size()) {
          s.status = field == &s.replay ? 413 : 400;
          s.reason = field == &s.replay ? "the replay is larger than " + std::to_string(max_replay >> 10) + " KiB"
                                        : "the name is longer than 16 characters";
          return false;
        }
        field->append(data, length);
        return true;
      });
  if (!read && s.status == 0) {
    s.status = 400;
    s.reason = "the request body could not be read as multipart/form-data";
  }
}

// The checks run from cheap to costly, so an early refusal spares the later work: address limit,
// form type and declared size, then the body, the name and its limit, and last the verifier and
// the store.
void post_game(Board& board, const Request& req, Response& res, const httplib::ContentReader& reader) {
  int retry = 0;
  if (!board.submit_by_address.take(req.remote_addr, board.steady_clock(), retry))
    return refuse_retry(res, 429, "too many submissions from this address", retry);
  if (!req.is_multipart_form_data())
    return refuse(res, 415, "send multipart/form-data with the fields replay and name");
  const size_t max_body = board.config.limits.max_bytes + FORM_OVERHEAD;
  // A declared length is refused before the body is read; a body without one is held to the limits
  // in read_submission.
  if (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > max_body) {
    // The rest of the body is still unread and would otherwise be taken for the next request on
    // this connection.
    res.set_header("Connection", "close");
    return refuse(res, 413, "the replay is larger than " + std::to_string(board.config.limits.max_bytes >> 10) + " KiB");
  }
  Submission s;
  read_submission(board, reader, s);
  if (s.status != 0) {
    res.set_header("Connection", "close");
    return refuse(res, s.status, s.reason);
  }
  if (!s.have_replay) return refuse(res, 400, "no replay field");
  if (!s.have_name) return refuse(res, 400, "no name field");
  std::string why;
  const std::optional<std::string> name = normalise_name(s.name, why);
  if (!name) return refuse(res, 400, why);
  // The cleaned name is the key, so "a  b" and "a b" share one bucket. The address token spent
  // above is not given back.
  if (!board.submit_by_name.take(*name, board.steady_clock(), retry))
    return refuse_retry(res, 429, "too many submissions under this name", retry);

  std::optional<std::future<VerifyOutcome>> pending = board.verifiers.submit(std::move(s.replay));
  if (!pending) return refuse_retry(res, 503, "the server is busy playing other games; try again soon", 2);
  const VerifyOutcome outcome = pending->get();
  if (!outcome.ok) {
    board.log(req.remote_addr + " refused: " + printable(outcome.reason));
    return refuse(res, 422, outcome.reason);
  }
  const VerifiedGame& g = outcome.game;
  // All but the name and the date comes from the verified outcome, not from the form. The values
  // are positional and must follow the order of NewGame's fields.
  NewGame row{g.digest, *name, g.score, g.level, g.players, g.periods, g.seed, frontend::hash_text(g.final_hash),
              board.wall_clock(), g.replay};
  Inserted stored;
  try {
    stored = board.store.insert(row);
    // A repeat changes no list, so only a new game discards the cached ones.
    if (stored.created) board.cache.forget();
  } catch (const StoreUnavailable& e) {
    board.log("store: " + printable(e.what()));
    // Perhaps committed, perhaps not: sent again, the game is stored once either way.
    return refuse_retry(res, 503, "the database is unavailable; send the game again", 5);
  }
  board.log(req.remote_addr + " game " + std::to_string(stored.id) + (stored.created ? " stored" : " already stored") +
            ": score " + std::to_string(g.score) + ", level " + std::to_string(g.level));
  // The entry as stored (a game sent before keeps its first name and date), else as measured now.
  const GameRow entry = [&] {
    // The insert has succeeded by now, so a failed read must not become a refusal: a missing row
    // and an unavailable store both fall through to the answer built from this submission.
    try {
      if (std::optional<GameRow> kept = board.store.game(stored.id)) return *kept;
    } catch (const StoreUnavailable&) {
    }
    return GameRow{stored.id, row.name, row.score, row.level, row.players, row.periods, row.seed, row.final_hash,
                   row.submitted_at};
  }();
  nlohmann::json body = entry_json(entry);
  body["created"] = stored.created;
  send_json(res, stored.created ? 201 : 200, body);
}

// A `return refuse(...)` inside `f` ends only the lambda; the refusal stays in `res`. Exceptions
// other than StoreUnavailable go on to the server's exception handler.
template <typename F>
void reading(Board& board, Response& res, F&& f) {
  try {
    f();
  } catch (const StoreUnavailable& e) {
    board.log("store: " + printable(e.what()));
    refuse_retry(res, 503, "the database is unavailable", 5);
  }
}

void get_board(Board& board, const Request& req, Response& res) {
  Period period = Period::all;
  if (req.has_param("period")) {
    const std::string p = req.get_param_value("period");
    if (p == "today")
      period = Period::today;
    else if (p == "month")
      period = Period::month;
    else if (p != "all")
      return refuse(res, 400, "period is today, month or all");
  }
  reading(board, res, [&] {
    // One reading of the clock serves both the cache and the query, so they agree on the day even
    // when midnight passes between them.
    const int64_t now = board.wall_clock();
    const std::string body = board.cache.get(period, now, board.steady_clock(), [&] {
      nlohmann::json list = nlohmann::json::array();
      for (const GameRow& g : board.store.best(period, now, BOARD_SIZE)) list.push_back(entry_json(g));
      return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    });
    res.set_content(body, "application/json");
  });
}

// The route's pattern lets in only digits, and 18 of them make at most 999999999999999999, which
// fits int64_t, so stoll cannot throw. Longer ids are answered as unknown games.
bool game_id(const Request& req, int64_t& id) {
  const std::string text = req.matches[1];
  if (text.size() > 18) return false;
  id = std::stoll(text);
  return true;
}

void get_game(Board& board, const Request& req, Response& res) {
  int64_t id = 0;
  if (!game_id(req, id)) return refuse(res, 404, "no such game");
  reading(board, res, [&] {
    const std::optional<GameRow> g = board.store.game(id);
    if (!g) return refuse(res, 404, "no such game");
    send_json(res, 200, entry_json(*g));
  });
}

void get_replay(Board& board, const Request& req, Response& res) {
  int64_t id = 0;
  if (!game_id(req, id)) return refuse(res, 404, "no such game");
  reading(board, res, [&] {
    const std::optional<std::string> r = board.store.replay(id);
    if (!r) return refuse(res, 404, "no such game");
    res.set_content(*r, "text/plain; charset=us-ascii");
    res.set_header("Content-Disposition", "attachment; filename=\"game-" + std::to_string(id) + ".vrp\"");
  });
}

}  // namespace

void use_system_clocks_and_log(Board& board) {
  board.wall_clock = [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  board.steady_clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  const bool quiet = board.config.quiet;
  board.log = [quiet](const std::string& line) {
    if (!quiet) std::fprintf(stderr, "vormix-board: %s\n", line.c_str());
  };
}

void configure_server(httplib::Server& server, Board& board) {
  const Config& c = board.config;
  const size_t threads = c.http_threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Bounds one wait for data, while the deadline in read_submission bounds the whole body:
  // request_seconds of 3 gives 3 s here, 30 gives 5 s.
  server.set_read_timeout(std::min(c.request_seconds, 5), 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(10000);
  server.set_payload_max_length(c.limits.max_bytes + FORM_OVERHEAD);

  // Runs before routing, for static files too. The cross-origin headers come first so that a page
  // can also read a 429. POST is not charged here, as post_game keeps its own limits.
  server.set_pre_routing_handler([&board](const Request& req, Response& res) {
    add_cors(board, req, res);
    if (req.method == "GET" || req.method == "HEAD") {
      int retry = 0;
      if (!board.read_by_address.take(req.remote_addr, board.steady_clock(), retry)) {
        refuse_retry(res, 429, "too many requests from this address", retry);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Fills in failures the library answers itself, such as an unmatched path; a refusal written by
  // a handler has a body and is kept.
  server.set_error_handler([](const Request&, Response& res) {
    if (res.body.empty()) refuse(res, res.status, default_reason(res.status));
  });
  server.set_exception_handler([&board](const Request&, Response& res, std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
      board.log("internal error: " + printable(x.what()));
    } catch (...) {
      board.log("internal error");
    }
    refuse(res, 500, "the server failed");
  });
  if (!c.site.empty()) server.set_mount_point("/", c.site);
  server.Options(R"(/api/.*)", [](const Request&, Response& res) {
    // add_cors has already run, so its header being present means the origin is allowed. Browsers
    // may then reuse this answer for 600 s, ten minutes.
    if (res.has_header("Access-Control-Allow-Origin")) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST");
      res.set_header("Access-Control-Allow-Headers", "Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
    res.status = 204;
  });
  server.Post("/api/games", [&board](const Request& req, Response& res, const httplib::ContentReader& reader) {
    post_game(board, req, res, reader);
  });
  server.Get("/api/board", [&board](const Request& req, Response& res) { get_board(board, req, res); });
  server.Get(R"(/api/games/(\d+))", [&board](const Request& req, Response& res) { get_game(board, req, res); });
  server.Get(R"(/api/games/(\d+)/replay)",
             [&board](const Request& req, Response& res) { get_replay(board, req, res); });
}

int bind_server(httplib::Server& server, const std::string& host, int port) {
  int listening = -1;
  // Called by the library for a socket before it is bound, which is also where its descriptor
  // becomes known for the second listen() below.
  server.set_socket_options([&listening](int fd) {
    listening = fd;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted connections inherit it: an answer's head and body go out without waiting for an
    // acknowledgement between them.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  const int bound = port == 0 ? server.bind_to_any_port(host) : server.bind_to_port(host, port) ? port : -1;
  // The library listens with a queue of 5; a second listen() lengthens it.
  if (bound >= 0 && listening >= 0) ::listen(listening, 4096);
  return bound;
}

}  // namespace vormix::board
