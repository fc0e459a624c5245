// Recording a session as a replay. The recorder sits between the machine and the frontend's own
// host and notes every input event the machine delivers, with the instant it was delivered at:
// whatever queued it (a key script up front, a window's event pump during the run, a termination
// signal), a replay that queues the same events up front makes the machine deliver them
// identically. Input a host queues for the present instant is delivered one cycle later, the
// first moment a replay can deliver it too.
#pragma once
#include <string>
#include <vector>

#include "common/replay.h"
#include "common/session.h"
#include "platform/host.h"

namespace vormix::frontend {

struct ReplayRecorder {
  std::string path;  // written when the recording ends (none: in memory)
  Replay replay;
};

struct RecordingHost final : platform::Host {
  RecordingHost(platform::Host& h, ReplayRecorder& r) : inner(h), recorder(r) {}
  void before_advance(platform::Machine& m, uint64_t target) override;
  void delivered(platform::Machine& m, const platform::InputEvent& e) override;
  void page_shown(platform::Machine& m) override;
  void halting(platform::Machine& m) override;

  platform::Host& inner;
  ReplayRecorder& recorder;
};

// The high-score word C:\VORMIX.EXE holds, as the game will read it at start-up; none when the
// game will find no such file.
std::optional<int16_t> stored_high_score(const platform::DosFiles& dos);

// After open_session (which checks the file) and queue_script, before the run: notes what the
// session starts with, and ends the run where a replay must end. False with a one-line `error`
// when it cannot be recorded.
bool begin_recording(ReplayRecorder& r, Session& s, const Options& options, std::string& error);
// After the run: notes the end and the final state and writes the file.
bool finish_recording(ReplayRecorder& r, const Session& s, std::string& error);

// The same in memory, for a frontend that keeps the recording itself (the page): no file, and
// the DOS arguments given as they will be written.
void start_recording(ReplayRecorder& r, const Session& s, const std::vector<std::string>& dos_args, int start);
void end_recording(ReplayRecorder& r, const Session& s);

}  // namespace vormix::frontend
