/*
 * Puts the hosts and checks that playing and recording need around a run. Calls pass from the
 * checking host to the recording host, if there is one, and on to the frontend's own; the hashes
 * and events they collect stay in ReplayRun until replay_finish writes or compares them.
 */
#include "common/replay_run.h"

#include "common/exit_status.h"

namespace vormix::frontend {

bool replay_prepare(ReplayRun& run, Options& options, std::string& error) {
  return !playing(options) || begin_playback(run.playback, options, error);
}

platform::Host* replay_start(ReplayRun& run, Session& s, const Options& options, platform::Host& host,
                             std::string& error) {
  if (playing(options)) apply_replay(s, run.playback.replay);
  if (!playing(options) && !recording(options)) return &host;
  platform::Host* inner = &host;
  if (recording(options)) {
    if (!options.record.empty()) {
      if (!begin_recording(run.recorder, s, options, error)) return nullptr;
    } else {
      start_recording(run.recorder, s, options.dos_args, options.start);
    }
    run.recording_host = std::make_unique<RecordingHost>(host, run.recorder);
    inner = run.recording_host.get();
  }
  // Outermost, so that the state hash of a step is taken before the inner hosts act on that step.
  run.checking_host = std::make_unique<CheckingHost>(*inner, *s.program);
  return run.checking_host.get();
}

int replay_finish(ReplayRun& run, const Session& s, const Options& options, std::string& error) {
  // Must precede finish_recording, which formats the replay: checks copied later would be absent
  // from the file.
  if (run.checking_host) run.recorder.replay.checks = run.checking_host->seen;
  if (!options.record.empty()) {
    if (!finish_recording(run.recorder, s, error)) return STATUS_FAILED;
  } else if (options.record_in_memory) {
    end_recording(run.recorder, s);
  }
  if (playing(options) && !run.taken_over) {
    error = playback_mismatch(run.playback, s);
    const std::string missed = first_check_missed(run.playback.replay.checks, run.checking_host->seen);
    if (!missed.empty()) error = (error.empty() ? "replay " + run.playback.path + " does not match" : error) + "; " + missed;
    // What the returns left behind was recorded as checked too: it is played again to be so.
    if (error.empty() && !s.stopped && run.playback.with_rewinds) {
      const std::string behind = left_behind_check_missed(*run.playback.with_rewinds);
      if (!behind.empty()) error = "replay " + run.playback.path + " does not match: " + behind;
    }
    // A run the player cut short usually differs, so the stop replaces the mismatch as the
    // message. A stopped run in which nothing differs still returns 0.
    if (!error.empty() && s.stopped) {
      error = playback_stopped(run.playback, s);
      return STATUS_REPLAY_STOPPED;
    }
    if (!error.empty()) return STATUS_REPLAY_DIFFERS;
  }
  return 0;
}

}  // namespace vormix::frontend
