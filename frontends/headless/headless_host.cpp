#include "headless/headless_host.h"

#include <unistd.h>

#include <cstdio>

namespace vormix::frontend {

void HeadlessHost::before_advance(platform::Machine& m, uint64_t) {
  m.speaker.changes.clear();
  if (stop_requested() && !m.halted) platform::machine_queue_end(m, m.cycles);
}

void HeadlessHost::halting(platform::Machine&) { capture_end(session, options); }

int run_headless(const Options& options) {
  Session session;
  std::string error;
  int status = 0;
  if (!open_session(session, options, error, status)) {
    std::fprintf(stderr, "vormix: %s\n", error.c_str());
    return status;
  }
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  HeadlessHost host(session, options);
  session.program->machine.host = &host;
  install_stop_signals();
  queue_script(session, options);
  run_session(session, options);
  const std::string text = final_text(session, isatty(STDOUT_FILENO) != 0);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace vormix::frontend
