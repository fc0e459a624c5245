/*
 * Turns a recording into a run that repeats it, then judges how that run ended. begin_playback
 * overwrites the options a session is opened from, so it has to come before open_session;
 * apply_replay needs the opened machine and has to fill its input queue before the program runs.
 * Afterwards replay_difference compares the machine's retrace count and state hash with the
 * recorded pair, and the functions after it word the result.
 */
#include "common/replay_playback.h"

#include "common/dos_directory.h"
#include "common/os.h"
#include "state_hash.h"

namespace vormix::frontend {

platform::MemoryFile replay_program_file(const Replay& r) {
  if (!r.high_score) return {};
  const std::string bytes = fresh_program_file(*r.high_score);
  return {"VORMIX.EXE", {bytes.begin(), bytes.end()}};
}

bool begin_playback(Playback& pb, Options& options, std::string& error) {
  pb.path = options.play;
  const bool read = options.play_text ? parse_replay(*options.play_text, pb.replay, error)
                                      : read_replay_file(pb.path, pb.replay, error);
  if (!read) return false;
  // A practice run's returns are played as the straight run they left.
  if (!pb.replay.rewinds.empty()) {
    // Copied before replay is overwritten: replay_finish needs the returns to play the stretches
    // they left behind.
    pb.with_rewinds = pb.replay;
    pb.replay = replay_history(pb.replay);
  }
  options.seed = pb.replay.seed;
  options.dos_args = pb.replay.dos_args;
  options.start = pb.replay.start;
  options.practice = pb.replay.practice;
  options.memory_drive = replay_program_file(pb.replay);
  // queue_script would otherwise add these keys and this end to the recorded input, and the run
  // would no longer be the recorded one.
  options.keys.clear();
  options.frames.reset();
  return true;
}

void apply_replay(Session& s, const Replay& r) {
  using Kind = platform::InputEvent::Kind;
  platform::Machine& m = s.program->machine;
  if (r.start_stick) {
    m.game_port.stick_x = r.start_stick->first;
    m.game_port.stick_y = r.start_stick->second;
  }
  for (const ReplayEvent& e : r.events) {
    switch (e.kind) {
      case Kind::key: platform::machine_queue_key(m, e.stamp, e.key); break;
      case Kind::stick: platform::machine_queue_stick(m, e.stamp, e.x, e.y); break;
      case Kind::brk: platform::machine_queue_break(m, e.stamp); break;
      case Kind::end: platform::machine_queue_end(m, e.stamp); break;
    }
  }
  // With a final retrace of 500 this end is due at the start of 501, so a faithful run is over
  // before it takes effect.
  platform::machine_queue_end(m, platform::retrace_start(r.final_retrace + 1));
}

std::string replay_difference(const Replay& r, const Program& p) {
  const uint64_t retrace = platform::machine_retraces(p.machine);
  const uint64_t hash = state_hash(p);
  if (retrace == r.final_retrace && hash == r.final_hash) return "";
  return "the run ended at retrace " + std::to_string(retrace) + " in state " + hash_text(hash) +
         ", the recording at retrace " + std::to_string(r.final_retrace) + " in state " + hash_text(r.final_hash);
}

std::string playback_mismatch(const Playback& pb, const Session& s) {
  const std::string difference = replay_difference(pb.replay, *s.program);
  if (difference.empty() || pb.path.empty()) return difference;
  return "replay " + pb.path + " does not match: " + difference;
}

std::string playback_stopped(const Playback& pb, const Session& s) {
  const std::string where = "stopped at retrace " + std::to_string(platform::machine_retraces(s.program->machine)) +
                            " of " + std::to_string(pb.replay.final_retrace);
  return pb.path.empty() ? where : "replay " + pb.path + " " + where;
}

}  // namespace vormix::frontend
