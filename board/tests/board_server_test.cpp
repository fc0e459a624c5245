// The HTTP interface, served in-process on a free port over a SQLite store.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/routes.h"
#include "board_test_support.h"

namespace vormix::board::testing {
namespace {

using nlohmann::json;

struct Fixture {
  TempDir dir;
  Config config;
  std::unique_ptr<Store> store;
  std::unique_ptr<VerifierPool> verifiers;
  std::unique_ptr<Board> board;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  int64_t wall = 1797843600;  // 2026-12-21 09:00 UTC
  double steady = 1000;
  std::vector<std::string> log;
  std::mutex log_mutex;

  explicit Fixture(const std::function<void(Config&)>& adjust = {},
                   VerifierPool::Verifier verify = [](std::string_view r) { return verify_replay(r, VerifyLimits{}); }) {
    config.submit_per_address = {0, 1};
    config.submit_per_name = {0, 1};
    config.cors_origins = {"https://board.example"};
    config.http_threads = 8;
    if (adjust) adjust(config);
    std::string error;
    store = open_store((dir.path / "board.sqlite").string(), error);
    EXPECT_TRUE(store) << error;
    verifiers = std::make_unique<VerifierPool>(2, config.queue, std::move(verify));
    board = std::make_unique<Board>(config, *store, *verifiers);
    board->wall_clock = [this] { return wall; };
    board->steady_clock = [this] { return steady; };
    board->log = [this](const std::string& line) {
      std::lock_guard lock(log_mutex);
      log.push_back(line);
    };
    configure_server(server, *board);
    port = bind_server(server, "127.0.0.1", 0);
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~Fixture() {
    server.stop();
    thread.join();
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    return c;
  }
  httplib::Result submit(const std::string& replay, const std::string& name, const std::string& origin = "") const {
    httplib::MultipartFormDataItems items = {{"replay", replay, "game.vrp", "application/octet-stream"},
                                             {"name", name, "", ""}};
    httplib::Headers headers;
    if (!origin.empty()) headers.emplace("Origin", origin);
    return client().Post("/api/games", headers, items);
  }
  json get_json(const std::string& path) const {
    auto r = client().Get(path);
    EXPECT_TRUE(r);
    return r ? json::parse(r->body) : json();
  }
};

TEST(BoardServer, AGameSubmittedIsStoredWithWhatTheServerMeasuredAndServedBack) {
  Fixture f;
  const std::string replay = golden("one_player.vrp");
  // The client's own claims in the form are ignored: only the replay and the name count.
  auto r = f.submit(replay + "# expect /score 30000\n", "  Jon   X ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201) << r->body;
  const json made = json::parse(r->body);
  EXPECT_EQ(made["score"], 1509);
  EXPECT_EQ(made["level"], 4);
  EXPECT_EQ(made["name"], "Jon X");
  EXPECT_EQ(made["periods"], 18328);
  EXPECT_EQ(made["seed"], 5);
  EXPECT_EQ(made["date"], "2026-12-21T09:00:00Z");
  EXPECT_EQ(made["created"], true);

  const json board = f.get_json("/api/board");
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0]["id"], made["id"]);
  for (const char* field : {"id", "name", "score", "level", "periods", "date"}) EXPECT_TRUE(board[0].contains(field));
  const std::string id = std::to_string(made["id"].get<int64_t>());
  EXPECT_EQ(f.get_json("/api/games/" + id)["score"], 1509);
  auto stored = f.client().Get("/api/games/" + id + "/replay");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);
  EXPECT_TRUE(verify_replay(stored->body, {}).ok);
  EXPECT_EQ(stored->body.find("30000"), std::string::npos);
}

TEST(BoardServer, TheSameGameTwiceIsStoredOnce) {
  Fixture f;
  auto first = f.submit(golden("two_players.vrp"), "first");
  auto second = f.submit("# again\n" + golden("two_players.vrp"), "second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(second->status, 422) << "a comment before the header is no replay";
  auto third = f.submit(golden("two_players.vrp") + "# again\n", "third");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 200);
  EXPECT_EQ(json::parse(third->body)["created"], false);
  EXPECT_EQ(json::parse(third->body)["name"], "first");
  EXPECT_EQ(f.store->count(), 1);
}

struct BadRequest {
  const char* what;
  std::function<httplib::Result(const Fixture&)> send;
  int status;
  const char* reason;
};

TEST(BoardServer, BadSubmissionsAreRefusedInOneLineAndNothingIsStored) {
  Fixture f([](Config& c) { c.limits.max_bytes = 128 * 1024; });
  const std::string game = golden("one_player.vrp");
  const BadRequest cases[] = {
      {"not multipart", [](const Fixture& x) { return x.client().Post("/api/games", "replay=1", "application/x-www-form-urlencoded"); },
       415, "multipart"},
      {"no replay",
       [](const Fixture& x) {
         return x.client().Post("/api/games", httplib::MultipartFormDataItems{{"name", "jon", "", ""}});
       },
       400, "no replay"},
      {"no name",
       [&](const Fixture& x) {
         return x.client().Post("/api/games", httplib::MultipartFormDataItems{{"replay", game, "g.vrp", ""}});
       },
       400, "no name"},
      {"empty name", [&](const Fixture& x) { return x.submit(game, "   "); }, 400, "empty"},
      {"long name", [&](const Fixture& x) { return x.submit(game, std::string(17, 'a')); }, 400, "16"},
      {"control characters in the name", [&](const Fixture& x) { return x.submit(game, "a\x1b[31mb"); }, 400, "printable"},
      {"oversized replay", [&](const Fixture& x) { return x.submit(game + std::string(200 * 1024, '#'), "jon"); }, 413,
       ""},
      {"malformed", [](const Fixture& x) { return x.submit("VORMIX-REPLAY 1\nseed x\n", "jon"); }, 422, "malformed"},
      {"truncated", [&](const Fixture& x) { return x.submit(game.substr(0, game.find('\n', 30000) + 1), "jon"); }, 422,
       "cut short"},
      {"forged hash", [&](const Fixture& x) { return x.submit(with_line(game, "final", "final 18328 00000000deadbeef"), "jon"); },
       422, "does not play back"},
      {"wrong start", [&](const Fixture& x) { return x.submit(with_line(game, "start", "start 1"), "jon"); }, 422,
       "title"},
      {"demonstration only", [](const Fixture& x) { return x.submit(golden("attract_demo.vrp"), "jon"); }, 422,
       "no game"},
      {"binary", [](const Fixture& x) { return x.submit(std::string("\x89PNG\r\n\x1a\n\0\0", 10), "jon"); }, 422,
       "not a replay"},
  };
  for (const BadRequest& c : cases) {
    const httplib::Result r = c.send(f);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    const json body = json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body["error"].is_string()) << c.what << ": " << r->body;
    const std::string reason = body["error"];
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
    EXPECT_EQ(f.store->count(), 0) << c.what;
  }
}

TEST(BoardServer, BadReadsAreRefused) {
  Fixture f;
  struct Case {
    const char* path;
    int status;
  };
  const Case cases[] = {
      {"/api/board?period=week", 400},       {"/api/games/1", 404},
      {"/api/games/1/replay", 404},          {"/api/games/99999999999999999999999", 404},
      {"/api/games/abc", 404},               {"/api/nothing", 404},
  };
  for (const Case& c : cases) {
    auto r = f.client().Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_TRUE(json::parse(r->body)["error"].is_string()) << c.path;
  }
  for (const char* period : {"today", "month", "all"})
    EXPECT_EQ(f.client().Get(std::string("/api/board?period=") + period)->status, 200) << period;
}

TEST(BoardServer, PeriodsFollowTheDateTheServerStoredTheGameOn) {
  Fixture f;
  f.wall -= 40 * 86400;  // in November
  ASSERT_EQ(f.submit(golden("one_player.vrp"), "old")->status, 201);
  f.wall += 40 * 86400 - 3600;  // today
  ASSERT_EQ(f.submit(golden("two_players.vrp"), "new")->status, 201);
  EXPECT_EQ(f.get_json("/api/board?period=today").size(), 1u);
  EXPECT_EQ(f.get_json("/api/board?period=today")[0]["name"], "new");
  EXPECT_EQ(f.get_json("/api/board?period=month").size(), 1u);
  const json all = f.get_json("/api/board");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["name"], "old") << "the better score first";
}

TEST(BoardServer, CorsHeadersOnlyForTheConfiguredOrigins) {
  Fixture f;
  struct Case {
    const char* origin;
    bool allowed;
  };
  for (const Case c : {Case{"https://board.example", true}, Case{"https://evil.example", false},
                       Case{"https://board.example.evil", false}, Case{"null", false}}) {
    auto r = f.client().Get("/api/board", {{"Origin", c.origin}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->has_header("Access-Control-Allow-Origin"), c.allowed) << c.origin;
    if (c.allowed) {
      EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), c.origin);
    }
    auto pre = f.client().Options("/api/games", {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->has_header("Access-Control-Allow-Methods"), c.allowed) << c.origin;
  }
}

TEST(BoardServer, RateLimitsPerAddressAndPerNameAnswer429WithRetryAfter) {
  Fixture f([](Config& c) {
    c.submit_per_address = {6, 3};
    c.submit_per_name = {6, 2};
  });
  const std::string bad = "VORMIX-REPLAY 1\n";
  EXPECT_EQ(f.submit(bad, "a")->status, 422);
  EXPECT_EQ(f.submit(bad, "a")->status, 422);
  auto by_name = f.submit(bad, "a");
  EXPECT_EQ(by_name->status, 429);
  EXPECT_NE(by_name->body.find("name"), std::string::npos);
  EXPECT_EQ(by_name->get_header_value("Retry-After"), "10");
  auto by_address = f.submit(bad, "b");
  EXPECT_EQ(by_address->status, 429);
  EXPECT_NE(by_address->body.find("address"), std::string::npos);
  f.steady += 10;  // one more submission earned
  EXPECT_EQ(f.submit(bad, "b")->status, 422);
  EXPECT_EQ(f.submit(bad, "b")->status, 429);
}

TEST(BoardServer, AFullQueueAnswers503WithRetryAfterAndStoresNothing) {
  std::mutex gate;
  gate.lock();
  std::atomic<int> started{0};
  auto slow = [&](std::string_view r) {
    ++started;
    std::lock_guard wait(gate);
    return verify_replay(r, VerifyLimits{});
  };
  Fixture f([](Config& c) { c.queue = 1; }, slow);
  const std::string game = golden("two_players.vrp");
  // Two workers busy and one replay waiting: the fourth is refused at once.
  std::vector<std::thread> senders;
  std::vector<int> statuses(3);
  // One at a time, so that each is where it should be before the next comes: the first two
  // taken by a worker each (not only queued, or the third would find the queue still full), the
  // third waiting in the queue.
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&, i] {
      const httplib::Result r = f.submit(game, "p" + std::to_string(i));
      statuses[i] = r ? r->status : -1;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto placed = [&] { return i < 2 ? started == i + 1 : f.verifiers->waiting() == 1; };
    while (!placed() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (!placed()) {
      gate.unlock();
      for (std::thread& t : senders) t.join();
      FAIL() << "submission " << i << " never reached its place; statuses so far " << statuses[0] << " " << statuses[1];
    }
  }
  auto refused = f.submit(game, "late");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_TRUE(refused->has_header("Retry-After"));
  gate.unlock();
  for (std::thread& t : senders) t.join();
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 201}));
  EXPECT_EQ(f.store->count(), 1);
}

// A client on a bare socket, to send requests as slowly or as badly as it likes.
struct RawClient {
  int fd = -1;
  explicit RawClient(int port) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval guard{60, 0};  // only against a hang of the test itself
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  ~RawClient() { close(fd); }
  void send_text(const std::string& text) const { EXPECT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size())); }
  // Everything until the server closes the connection.
  std::string rest() const {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
  }
};

TEST(BoardServer, AClientThatStopsSendingIsCutOff) {
  Fixture f([](Config& c) { c.request_seconds = 1; });
  RawClient half_headers(f.port);
  half_headers.send_text("GET /api/board HTTP/1.1\r\nHost: x\r\n");
  const std::string answer = half_headers.rest();
  EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 400", 0) == 0) << answer;
  RawClient half_body(f.port);
  half_body.send_text("POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                      "Content-Length: 5000\r\n\r\n--b\r\n");
  half_body.rest();
  EXPECT_EQ(f.store->count(), 0);
}

TEST(BoardServer, ASubmissionSentTooSlowlyIsAnswered408) {
  Fixture f([](Config& c) { c.request_seconds = 10; });
  RawClient slow(f.port);
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"replay\"; filename=\"g.vrp\"\r\n\r\n";
  slow.send_text("POST /api/games HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n");
  auto chunk = [](const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
  };
  slow.send_text(chunk(part + "VORMIX-REPLAY 1\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  f.steady += 11;  // the client's time is up before the rest comes
  slow.send_text(chunk("seed 5\n"));
  const std::string answer = slow.rest();
  EXPECT_NE(answer.find("408"), std::string::npos) << answer;
  EXPECT_NE(answer.find("not sent in 10 s"), std::string::npos) << answer;
  EXPECT_EQ(f.store->count(), 0);
}

TEST(BoardServer, GarbageInsteadOfHttpIsAnsweredAndForgotten) {
  Fixture f;
  const std::string cases[] = {
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n",
      "GET " + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
      "POST /api/games HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
  };
  for (const std::string& c : cases) {
    RawClient raw(f.port);
    raw.send_text(c);
    shutdown(raw.fd, SHUT_WR);
    const std::string answer = raw.rest();
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << answer.substr(0, 100);
  }
  EXPECT_EQ(f.client().Get("/api/board")->status, 200) << "still serving";
}

struct GameRun {
  int status;
  std::string out;  // standard output and error
};

// The game program, with arguments made only of the test's own paths and numbers.
GameRun run_game(const TempDir& dir, const std::string& args) {
  const std::string out = (dir.path / "out.txt").string();
  const int raw = std::system((std::string(VORMIX_GAME_BINARY) + " " + args + " >" + out + " 2>&1").c_str());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

TEST(BoardServer, TheGameProgramSendsARecordedGameWithSubmit) {
  Fixture f;
  TempDir dir;
  const std::string board = " --board http://127.0.0.1:" + std::to_string(f.port);
  const std::string golden_file = std::string(VORMIX_TEST_DATA) + "/replays/one_player.vrp";
  write_text(dir.path / "forged.vrp", with_line(golden("one_player.vrp"), "final", "final 18328 00000000deadbeef"));
  write_text(dir.path / "junk.vrp", "not a replay\n");
  struct Case {
    std::string args;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"--submit " + golden_file + board + " --name Jon", 0, "on the board as game 1: 1509 points, level 4"},
      {"--submit " + golden_file + board + "/", 0, "already on the board as game 1"},
      {"--submit " + (dir.path / "forged.vrp").string() + board, 1, "does not play back"},
      {"--submit " + (dir.path / "junk.vrp").string() + board, 2, "not a replay"},
      {"--submit " + golden_file + board + " --name ''", 1, "the name is empty"},
      {"--submit " + golden_file + " --board ftp://127.0.0.1", 2, "http://HOST:PORT"},
      {"--submit " + golden_file + " --board http://127.0.0.1:1", 1, "could not be reached"},
      {"--submit " + golden_file, 2, "--submit needs --board"},
      {board, 2, "--board is for --submit"},
  };
  for (const Case& c : cases) {
    const GameRun r = run_game(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << c.args << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  EXPECT_EQ(f.store->count(), 1);
  EXPECT_EQ(f.store->game(1)->name, "Jon");
}

}  // namespace
}  // namespace vormix::board::testing
