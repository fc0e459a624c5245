// vormix-board: serves the board until SIGINT or SIGTERM.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "board/config.h"
#include "board/db_address.h"
#include "board/routes.h"
#include "board/store.h"
#include "board/verifier_pool.h"

using namespace vormix::board;

// Exits with 2 for a usage error or a refused root start, 1 when the database or the port cannot
// be opened or serving fails, and 0 otherwise.
int main(int argc, char** argv) {
  Config config;
  std::string message;
  switch (parse_config(argc, argv, config, message)) {
    case ConfigOutcome::done: std::fputs(message.c_str(), stdout); return 0;
    case ConfigOutcome::usage_error: std::fprintf(stderr, "vormix-board: %s\n", message.c_str()); return 2;
    case ConfigOutcome::run: break;
  }
  if (geteuid() == 0 && !config.allow_root) {
    std::fprintf(stderr,
                 "vormix-board: refusing to run as root: start it as an unprivileged user (or give --allow-root)\n");
    return 2;
  }
  const std::string address = config.db.empty() ? default_database() : config.db;
  std::string error;
  std::unique_ptr<Store> store = open_store(address, error);
  if (!store) {
    std::fprintf(stderr, "vormix-board: --db %s: %s\n", redact_address(address).c_str(), error.c_str());
    return 1;
  }

  // Signals are taken by one thread, so every other thread runs undisturbed.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the verifier pool and the server: new threads inherit this mask, and a thread
  // without it could take the signal and end the process by its default action.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Otherwise, writing to a connection the client has closed could kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one worker.
  const size_t workers = config.workers ? config.workers : std::max(1u, std::thread::hardware_concurrency());
  VerifierPool verifiers(workers, config.queue, [&config](std::string_view replay) {
    return verify_replay(replay, config.limits);
  });
  Board board(config, *store, verifiers);
  use_system_clocks_and_log(board);
  httplib::Server server;
  configure_server(server, board);
  // Binding is separate from listening, so a failure is reported before serving starts and the
  // line below can print the port actually returned.
  const int port = bind_server(server, config.host, config.port);
  if (port < 0) {
    std::fprintf(stderr, "vormix-board: --listen %s:%d: cannot listen there\n", config.host.c_str(), config.port);
    return 1;
  }
  std::fprintf(stderr, "vormix-board: serving http://%s:%d/ from %s (%zu workers)\n", config.host.c_str(), port,
               redact_address(address).c_str(), workers);
  std::thread stopper([&] {
    int number = 0;
    sigwait(&signals, &number);
    server.stop();
  });
  const bool served = server.listen_after_bind();
  if (stopper.joinable()) {
    // If listening ended without a signal, the stopper is still in sigwait; this SIGTERM wakes it
    // so that join can return. The thread must be joined, since destroying a joinable std::thread
    // terminates the program.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  return served ? 0 : 1;
}
