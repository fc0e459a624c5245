/*
 * Turns the command line into a Config plus an outcome that tells main whether to serve, print and
 * leave, or report a usage error. The parser writes most options straight into the Config, whose
 * initial values double as the defaults shown in the help. The listening address is parsed as one
 * string and split afterwards, and values that depend on other options are worked out last. A
 * failure can leave the Config partly changed, so its values count only when the outcome is run.
 */
#include "board/config.h"

#include <CLI/CLI.hpp>

#include "board/db_address.h"
#include "version.h"

namespace vormix::board {
namespace {

// Fills in host and port only after both have passed their checks. The split is at the last colon
// because an IPv6 host has colons of its own: "[::1]:8790" gives "[::1]" and 8790, and the
// brackets are then taken off to leave "::1".
bool split_listen(const std::string& text, Config& c, std::string& error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    error = "--listen takes ADDRESS:PORT, such as 127.0.0.1:8790";
    return false;
  }
  std::string host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = 0;
  try {
    size_t used = 0;
    port = std::stoi(text.substr(colon + 1), &used);
    // stoi stops at the first character that is not a digit, so "80x" would pass as 80; comparing
    // the characters used (2) with the length (3) turns it into -1, which the range check below
    // refuses.
    if (used != text.size() - colon - 1) port = -1;
  } catch (const std::exception&) {
    port = -1;
  }
  if (port < 0 || port > 65535) {
    error = "--listen: the port is 0..65535";
    return false;
  }
  c.host = host;
  c.port = port;
  return true;
}

}  // namespace

ConfigOutcome parse_config(int argc, const char* const* argv, Config& c, std::string& message) {
  CLI::App app("vormix-board: a table of best scores where every game is a replay the server played itself",
               "vormix-board");
  app.set_version_flag("--version", std::string("vormix-board ") + VORMIX_VERSION);
  // Starts from the defaults, so the help shows them and a run without --listen goes through the
  // same split.
  std::string listen = c.host + ":" + std::to_string(c.port);
  app.add_option("--listen", listen, "ADDRESS:PORT to serve on")->capture_default_str();
  app.add_option("--db", c.db,
                 "the database: postgresql://USER@HOST:PORT/NAME, sqlite:PATH or a file (default " +
                     default_database() + ")");
  app.add_option("--site", c.site, "a folder to serve at / beside the API, such as the page's build/web/site")
      ->check(CLI::ExistingDirectory);
  app.add_option("--cors-origin", c.cors_origins, "an origin whose pages may call the board (repeatable)");
  app.add_option("--workers", c.workers, "threads that play replays (0: one per processor)")->capture_default_str();
  app.add_option("--queue", c.queue, "replays that may wait for a worker; more are answered 503")
      ->capture_default_str();
  app.add_option("--http-threads", c.http_threads, "connections served at once")->capture_default_str()->check(
      CLI::Range(size_t{1}, size_t{4096}));
  app.add_option("--request-seconds", c.request_seconds, "time a client has to send a request")
      ->capture_default_str()
      ->check(CLI::Range(1, 600));
  app.add_option("--board-cache", c.board_cache_seconds,
                 "seconds an answer of GET /api/board is kept; another server's new game shows after this (0: none)")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 60.0));
  app.add_option("--submit-rate", c.submit_per_address.per_minute, "submissions a minute per address (0: no limit)")
      ->capture_default_str();
  app.add_option("--submit-burst", c.submit_per_address.burst, "submissions at once per address")
      ->capture_default_str();
  app.add_option("--name-rate", c.submit_per_name.per_minute, "submissions a minute per player name (0: no limit)")
      ->capture_default_str();
  app.add_option("--read-rate", c.read_per_address.per_minute, "reads a minute per address (0: no limit)")
      ->capture_default_str();
  app.add_option("--max-replay-bytes", c.limits.max_bytes, "the largest replay accepted")->capture_default_str();
  app.add_option("--max-periods", c.limits.max_periods, "the longest game accepted, in display periods")
      ->capture_default_str();
  app.add_flag("--allow-root", c.allow_root, "run even as root (normally refused)");
  app.add_flag("--quiet", c.quiet, "log only errors");
  // The help and version exceptions derive from ParseError in CLI11, so they must be caught before
  // it or both would come out as usage errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return ConfigOutcome::done;
  } catch (const CLI::CallForVersion&) {
    message = app.version() + "\n";
    return ConfigOutcome::done;
  } catch (const CLI::ParseError& e) {
    message = e.what();
    return ConfigOutcome::usage_error;
  }
  if (!split_listen(listen, c, message)) return ConfigOutcome::usage_error;
  // The burst per name has no option of its own and follows --submit-burst.
  c.submit_per_name.burst = c.submit_per_address.burst;
  // Ten seconds' worth of reads, but at least one: 600 a minute gives 100, while 3 a minute would
  // give 0.5 and is raised to 1.
  c.read_per_address.burst = std::max(1.0, c.read_per_address.per_minute / 6);
  if (c.queue == 0) {
    message = "--queue must be at least 1";
    return ConfigOutcome::usage_error;
  }
  return ConfigOutcome::run;
}

}  // namespace vormix::board
