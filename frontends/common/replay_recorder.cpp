#include "common/replay_recorder.h"

#include <algorithm>
#include <cstdio>

#include "common/named_file.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

using Kind = platform::InputEvent::Kind;

ReplayEvent event_of(const platform::InputEvent& e, uint64_t earliest) {
  ReplayEvent r;
  r.kind = e.kind;
  r.stamp = std::max(e.stamp, earliest);  // the machine takes a stale stamp as "now"
  r.key = e.key;
  r.x = e.x;
  r.y = e.y;
  return r;
}

// The machine takes delivered events from the front of its queue: whatever has left the queue
// since the host last returned is the first of the events that were due then.
void note_delivered(ReplayRecorder& r, const platform::Machine& m) {
  const size_t left = r.queued > m.pending.size() ? r.queued - m.pending.size() : 0;
  for (size_t i = 0; i < left && i < r.due.size(); ++i) r.replay.events.push_back(event_of(r.due[i], r.cycles));
  r.due.clear();
  r.queued = m.pending.size();
}

// Remembers the queued events the machine may deliver before it next asks the host.
void note_due(ReplayRecorder& r, const platform::Machine& m, uint64_t until) {
  r.due.clear();
  for (const platform::InputEvent& e : m.pending) {
    if (e.stamp > until) break;
    r.due.push_back(e);
  }
  r.queued = m.pending.size();
  r.cycles = m.cycles;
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
  note_delivered(recorder, m);
  inner.before_advance(m, target);
  defer_present_input(m);
  note_due(recorder, m, std::max(target, m.cycles));
}

void RecordingHost::page_shown(platform::Machine& m) {
  note_delivered(recorder, m);
  inner.page_shown(m);
  defer_present_input(m);
  note_due(recorder, m, m.cycles);
}

void RecordingHost::halting(platform::Machine& m) {
  note_delivered(recorder, m);
  inner.halting(m);
  note_due(recorder, m, m.cycles);
}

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
  const platform::GamePort& port = s.program->machine.game_port;
  if (port.stick_x < platform::AXIS_ABSENT || port.stick_y < platform::AXIS_ABSENT)
    r.replay.start_stick = {port.stick_x, port.stick_y};
  note_due(r, s.program->machine, s.program->machine.cycles);
}

void end_recording(ReplayRecorder& r, const Session& s) {
  const platform::Machine& m = s.program->machine;
  note_delivered(r, m);
  // A run halted by an end request that is still at the head of the queue.
  const bool end_noted = !r.replay.events.empty() && r.replay.events.back().kind == Kind::end;
  if (m.halted && !end_noted && !m.pending.empty() && m.pending.front().kind == Kind::end &&
      m.pending.front().stamp <= m.cycles)
    r.replay.events.push_back(event_of(m.pending.front(), r.cycles));
  r.replay.final_retrace = platform::machine_retraces(m);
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
