#include "common/replay_run.h"

#include <cstdio>

namespace vormix::frontend {

bool replay_prepare(ReplayRun& run, Options& options, std::string& error) {
  return options.play.empty() || begin_playback(run.playback, options, error);
}

bool open_run(ReplayRun& run, Session& s, Options& options, int& status) {
  std::string error;
  if (!replay_prepare(run, options, error)) {
    std::fprintf(stderr, "vormix: %s\n", error.c_str());
    status = 2;
    return false;
  }
  if (!open_session(s, options, error, status)) {
    std::fprintf(stderr, "vormix: %s\n", error.c_str());
    return false;
  }
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return true;
}

platform::Host* replay_start(ReplayRun& run, Session& s, const Options& options, platform::Host& host,
                             std::string& error) {
  if (!options.play.empty()) apply_replay(s, run.playback.replay);
  if (options.play.empty() && options.record.empty()) return &host;
  platform::Host* inner = &host;
  if (!options.record.empty()) {
    if (!begin_recording(run.recorder, s, options, error)) return nullptr;
    run.recording_host = std::make_unique<RecordingHost>(host, run.recorder);
    inner = run.recording_host.get();
  }
  run.checking_host = std::make_unique<CheckingHost>(*inner, *s.program);
  return run.checking_host.get();
}

int replay_finish(ReplayRun& run, const Session& s, const Options& options, std::string& error) {
  if (run.checking_host) run.recorder.replay.checks = run.checking_host->seen;
  if (!options.record.empty() && !finish_recording(run.recorder, s, error)) return 1;
  if (!options.play.empty()) {
    error = playback_mismatch(run.playback, s);
    const std::string missed = first_check_missed(run.playback.replay.checks, run.checking_host->seen);
    if (!missed.empty()) error = (error.empty() ? "replay " + run.playback.path + " does not match" : error) + "; " + missed;
    if (!error.empty()) return 3;
  }
  return 0;
}

}  // namespace vormix::frontend
