#include "common/replay_recorder.h"

#include <algorithm>
#include <cstdio>

#include "common/named_file.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

// An event as the replay holds it, stamped with the instant the machine delivered it.
ReplayEvent event_of(const platform::InputEvent& e, uint64_t delivered_at) {
  ReplayEvent r;
  r.kind = e.kind;
  r.stamp = delivered_at;
  r.key = e.key;
  r.x = e.x;
  r.y = e.y;
  return r;
}

// Input a host queues for the present instant is moved one cycle on: the work of this instant
// has already run, and a replay, which queues everything before the run, could only deliver it
// before that work.
void defer_present_input(platform::Machine& m) {
  for (platform::InputEvent& e : m.pending) {
    if (e.stamp > m.cycles) break;
    e.stamp = m.cycles + 1;
  }
}

bool printable(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

void RecordingHost::before_advance(platform::Machine& m, uint64_t target) {
  inner.before_advance(m, target);
  defer_present_input(m);
}

void RecordingHost::delivered(platform::Machine& m, const platform::InputEvent& e) {
  recorder.replay.events.push_back(event_of(e, m.cycles));
  inner.delivered(m, e);
}

void RecordingHost::page_shown(platform::Machine& m) {
  inner.page_shown(m);
  defer_present_input(m);
}

void RecordingHost::halting(platform::Machine& m) { inner.halting(m); }

std::optional<int16_t> stored_high_score(const platform::DosFiles& drive) {
  platform::DosFiles dos = drive;  // the machine's own handles stay as they are
  uint16_t handle = 0;
  if (!platform::dos_open(dos, "C:\\VORMIX.EXE", 0, handle)) return std::nullopt;
  int16_t value = 10;  // what the game keeps when the word cannot be read
  uint32_t position = 0;
  uint8_t word[2] = {};
  uint16_t done = 0;
  if (platform::dos_seek(dos, handle, 2, -2, position) && platform::dos_read(dos, handle, word, 2, done) && done == 2)
    value = static_cast<int16_t>(word[0] | word[1] << 8);
  platform::dos_close(dos, handle);
  return value;
}

bool begin_recording(ReplayRecorder& r, Session& s, const Options& options, std::string& error) {
  if (options.frames && *options.frames > REPLAY_MAX_RETRACE) {
    error = "--record: a replay ends by display period " + std::to_string(REPLAY_MAX_RETRACE) +
            " (a week), and --frames asks for " + std::to_string(*options.frames);
    return false;
  }
  for (const std::string& arg : options.dos_args)
    if (!printable(arg)) {
      error = "--record: a DOS argument with control characters cannot be recorded";
      return false;
    }
  r.path = options.record;  // checked by open_session, written by finish_recording
  platform::machine_queue_end(s.program->machine, platform::retrace_start(REPLAY_MAX_RETRACE));
  start_recording(r, s, options.dos_args, options.start);
  return true;
}

void start_recording(ReplayRecorder& r, const Session& s, const std::vector<std::string>& dos_args, int start) {
  r.replay = Replay{};
  r.replay.seed = s.seed;
  r.replay.dos_args = dos_args;
  r.replay.start = start;
  r.replay.high_score = stored_high_score(s.program->machine.dos);
  if (s.program->practice_level > 0) r.replay.practice = PracticeStart{s.program->practice_level, s.program->practice_lives};
  const platform::GamePort& port = s.program->machine.game_port;
  if (port.stick_x < platform::AXIS_ABSENT || port.stick_y < platform::AXIS_ABSENT)
    r.replay.start_stick = {port.stick_x, port.stick_y};
}

void end_recording(ReplayRecorder& r, const Session& s) {
  r.replay.final_retrace = platform::machine_retraces(s.program->machine);
  r.replay.final_hash = state_hash(*s.program);
}

bool finish_recording(ReplayRecorder& r, const Session& s, std::string& error) {
  end_recording(r, s);
  std::string why;
  if (write_output(s.record, format_replay(r.replay), why)) return true;
  error = "--record: " + why;
  return false;
}

}  // namespace vormix::frontend
