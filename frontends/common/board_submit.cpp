#include "common/board_submit.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "common/replay.h"

namespace vormix::frontend {

int submit_to_board(const std::string& path, const std::string& address, const std::string& name,
                    std::string& message) {
  // Read and checked here first, with the replay reader's limits: a file that is no replay is
  // never sent.
  Replay replay;
  if (!read_replay_file(path, replay, message)) return 2;
  static const std::regex ADDRESS(R"(^(https?://[^/?#\s]+)/*$)");
  std::smatch m;
  if (!std::regex_match(address, m, ADDRESS)) {
    message = "--board " + address + ": give the board's address as http://HOST:PORT or https://HOST";
    return 2;
  }
  httplib::Client client(m[1].str());
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(120, 0);
  const httplib::MultipartFormDataItems form = {{"replay", format_replay(replay), "game.vrp", "text/plain"},
                                                {"name", name, "", ""}};
  const httplib::Result r = client.Post("/api/games", form);
  if (!r) {
    message = "the board at " + m[1].str() + " could not be reached (" + httplib::to_string(r.error()) + ")";
    return 1;
  }
  const nlohmann::json body = nlohmann::json::parse(r->body, nullptr, false);
  auto has = [&](const char* key, bool number) {
    return body.is_object() && body.contains(key) && (number ? body[key].is_number() : body[key].is_string());
  };
  if (r->status != 200 && r->status != 201) {
    const std::string reason = has("error", false) ? body["error"].get<std::string>()
                                                                              : "status " + std::to_string(r->status);
    message = "the board did not take the game: " + reason;
    return 1;
  }
  if (!has("id", true) || !has("score", true)) {
    message = "the board's answer was not understood";
    return 1;
  }
  message = std::string(r->status == 201 ? "on the board" : "already on the board") + " as game " +
            std::to_string(body["id"].get<long long>()) + ": " + std::to_string(body["score"].get<long long>()) +
            " points, level " + std::to_string(body.value("level", 0));
  return 0;
}

}  // namespace vormix::frontend
