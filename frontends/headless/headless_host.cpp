#include "headless/headless_host.h"

#include <cstdio>

#include "common/run.h"

namespace vormix::frontend {

void HeadlessHost::before_advance(platform::Machine& m, uint64_t) {
  m.speaker.changes.clear();
  if (stop_requested() && !m.halted) {
    session.stopped = true;
    platform::machine_queue_end(m, m.cycles);
  }
}

void HeadlessHost::halting(platform::Machine&) { capture_end(session, options); }

namespace {

void print_stats(const Session& s, double seconds) {
  const uint64_t periods = platform::machine_retraces(s.program->machine);
  std::fprintf(stderr, "vormix: %llu display periods in %.6f s: %.0f display periods/s\n",
               static_cast<unsigned long long>(periods), seconds, seconds > 0 ? static_cast<double>(periods) / seconds : 0.0);
}

}  // namespace

int run_headless(const Options& options) {
  Run r;
  r.options = options;
  HeadlessHost host(r.session, r.options);
  RunHooks hooks = desktop_hooks();
  hooks.open = [&](Run&, int&) -> platform::Host* { return &host; };
  hooks.ran = [](Run& done, double seconds) {
    if (done.options.stats) print_stats(done.session, seconds);
  };
  return run(r, hooks);
}

}  // namespace vormix::frontend
