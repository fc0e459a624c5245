#include "headless/headless_host.h"

#include <chrono>
#include <cstdio>

#include "common/replay_run.h"

namespace vormix::frontend {

void HeadlessHost::before_advance(platform::Machine& m, uint64_t) {
  m.speaker.changes.clear();
  if (stop_requested() && !m.halted) platform::machine_queue_end(m, m.cycles);
}

void HeadlessHost::halting(platform::Machine&) { capture_end(session, options); }

namespace {

void print_stats(const Session& s, double seconds) {
  const uint64_t periods = platform::machine_retraces(s.program->machine);
  std::fprintf(stderr, "vormix: %llu display periods in %.6f s: %.0f display periods/s\n",
               static_cast<unsigned long long>(periods), seconds, seconds > 0 ? static_cast<double>(periods) / seconds : 0.0);
}

}  // namespace

int run_headless(const Options& given) {
  Options options = given;
  ReplayRun replay;
  Session session;
  std::string error;
  int status = 0;
  if (!open_run(replay, session, options, status)) return status;
  HeadlessHost host(session, options);
  install_stop_signals();
  queue_script(session, options);
  session.program->machine.host = replay_start(replay, session, options, host, error);
  if (session.program->machine.host == nullptr) {
    std::fprintf(stderr, "vormix: %s\n", error.c_str());
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  run_session(session, options);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  const std::string text = final_text(session, os_stdout_is_terminal());
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (options.stats) print_stats(session, wall.count());
  status = replay_finish(replay, session, options, error);
  if (status != 0) std::fprintf(stderr, "vormix: %s\n", error.c_str());
  return missing_program_status(session, status == 0 && session.output_failed ? 1 : status);
}

}  // namespace vormix::frontend
