/*
 * Runs the program without a window by handing the shared run() a set of hooks. The opening hook
 * supplies the host and, if asked for, a video writer; the closing hook finishes the video, and a
 * last one prints statistics. During the run the host passes the machine to the writer before each
 * advance.
 */
#include "headless/headless_host.h"

#include <cstdio>

#include "common/exit_status.h"
#include "common/run.h"

namespace vormix::frontend {

void HeadlessHost::before_advance(platform::Machine& m, uint64_t target) {
  // The writer reads the speaker changes, so it must come before they are cleared.
  if (video != nullptr) video_advance(*video, m, target);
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
  // The host keeps references into `r`, which therefore has to be declared first and outlive it.
  HeadlessHost host(r.session, r.options);
  VideoWriterPtr video;
  RunHooks hooks = desktop_hooks();
  hooks.open = [&](Run& opened, int& status) -> platform::Host* {
    if (!opened.options.video.empty()) {
      std::string error;
      // Used for the progress bar; 0, when neither a replay nor a frame count gives a length,
      // shows none.
      const uint64_t total = !opened.options.play.empty() ? opened.replay.playback.replay.final_retrace
                                                          : opened.options.frames.value_or(0);
      const VideoLook look{opened.options.speaker_sound, opened.options.input_display};
      video = video_open(opened.session.video, total, look, error);
      if (video == nullptr) {
        hooks.tell(error);
        status = STATUS_USAGE;
        return nullptr;
      }
      host.video = video.get();
    }
    return &host;
  };
  hooks.close = [&](Run& closed) {
    std::string error;
    if (video != nullptr && !video_close(*video, error)) {
      hooks.tell(error);
      closed.session.output_failed = true;
    }
    // `video` still owns the closed writer; this keeps a later advance from feeding it.
    host.video = nullptr;
  };
  hooks.ran = [](Run& done, double seconds) {
    if (done.options.stats) print_stats(done.session, seconds);
  };
  return run(r, hooks);
}

}  // namespace vormix::frontend
