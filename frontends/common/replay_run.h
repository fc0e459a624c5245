// What --record and --play add around a run, for every frontend: call replay_prepare before
// open_session, replay_start once the session is open and its script queued (and let the machine
// use the host it returns), replay_finish when the run is over. run() in run.h does all three.
#pragma once
#include <memory>
#include <string>

#include "common/options.h"
#include "common/replay_checks.h"
#include "common/replay_playback.h"
#include "common/replay_recorder.h"
#include "common/session.h"
#include "platform/host.h"

namespace vormix::frontend {

struct ReplayRun {
  Playback playback;
  ReplayRecorder recorder;
  std::unique_ptr<RecordingHost> recording_host;
  std::unique_ptr<CheckingHost> checking_host;  // in front of the others when playing or recording
  // The player took a playback over: from then on the run was played, not played back, and is
  // not held against the replay's end.
  bool taken_over = false;
};

// --play: the replay's seed, input and DOS command line go into `options`. False with a line in
// `error`: exit status 2, before anything runs.
bool replay_prepare(ReplayRun& run, Options& options, std::string& error);
// Queues the replay and starts the recording. Returns the host the machine is to use (`host`
// itself, or the recorder in front of it), or null with a line in `error` (exit status 2).
platform::Host* replay_start(ReplayRun& run, Session& s, const Options& options, platform::Host& host,
                             std::string& error);
// Writes the recording (and ends the one kept in memory) and checks the playback: the exit status,
// 0 or with a line in `error` STATUS_FAILED (the recording could not be written),
// STATUS_REPLAY_DIFFERS (the run did not end as recorded) or STATUS_REPLAY_STOPPED (the player
// stopped it first).
int replay_finish(ReplayRun& run, const Session& s, const Options& options, std::string& error);

}  // namespace vormix::frontend
