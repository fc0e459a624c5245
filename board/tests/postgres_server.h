// A PostgreSQL 15 server of a test's own: initdb into a temporary folder and started on a free
// port of 127.0.0.1. As root (as in CI) it runs as the unprivileged user nobody, which owns
// the folder.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "board_test_support.h"

namespace vormix::board::testing {

inline constexpr const char* POSTGRES_BIN = "/usr/lib/postgresql/15/bin";

inline int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

struct PostgresServer {
  TempDir dir;
  int port = 0;
  std::string url;
  std::string error;

  // As the owner of the folder: a command line made only of the test's own paths and numbers.
  int run(const std::string& command) const {
    const std::string as = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    return std::system((as + command).c_str());
  }

  bool start() {
    if (!std::filesystem::exists(std::string(POSTGRES_BIN) + "/initdb")) {
      error = std::string("no PostgreSQL 15 in ") + POSTGRES_BIN + " (scripts/deps.sh installs it)";
      return false;
    }
    if (geteuid() == 0 && chown(dir.path.c_str(), 65534, 65534) != 0) {
      error = "cannot give the folder to nobody";
      return false;
    }
    const std::string d = dir.path.string();
    if (run(std::string(POSTGRES_BIN) + "/initdb -D " + d + "/data -U board -A trust -E UTF8 --locale=C --no-sync > " +
            d + "/initdb.log 2>&1") != 0) {
      error = "initdb failed: see " + d + "/initdb.log";
      return false;
    }
    port = free_port();
    url = "postgresql://board@127.0.0.1:" + std::to_string(port) + "/postgres";
    return up();
  }

  bool up() {
    const std::string d = dir.path.string();
    if (run(std::string(POSTGRES_BIN) + "/pg_ctl -D " + d + "/data -l " + d + "/server.log -w -s -o \"-p " +
            std::to_string(port) + " -k " + d + " -c listen_addresses=127.0.0.1 -c fsync=off\" start") != 0) {
      error = "PostgreSQL did not start: see " + d + "/server.log";
      return false;
    }
    return true;
  }

  void down() const {
    run(std::string(POSTGRES_BIN) + "/pg_ctl -D " + dir.path.string() + "/data -w -s -m fast stop");
  }

  ~PostgresServer() {
    if (port != 0) down();
  }
};

}  // namespace vormix::board::testing
