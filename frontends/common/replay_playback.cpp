#include "common/replay_playback.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/dos_directory.h"
#include "common/os.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace fs = std::filesystem;

Playback::~Playback() {
  std::error_code ec;
  if (!scratch_directory.empty()) fs::remove_all(host_path(scratch_directory), ec);
}

namespace {

bool make_scratch_directory(Playback& pb, std::string& error) {
  if (!os_make_temp_directory("vormix-replay", pb.scratch_directory)) {
    error = "--play: cannot make a DOS directory for the replay";
    return false;
  }
  if (!pb.replay.high_score) return true;
  std::ofstream out(host_path(pb.scratch_directory) / "VORMIX.EXE", std::ios::binary);
  const std::string bytes = fresh_program_file(*pb.replay.high_score);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "--play: cannot write VORMIX.EXE for the replay";
    return false;
  }
  return true;
}

}  // namespace

bool begin_playback(Playback& pb, Options& options, std::string& error) {
  pb.path = options.play;
  if (!read_replay_file(pb.path, pb.replay, error)) return false;
  if (!make_scratch_directory(pb, error)) return false;
  options.seed = pb.replay.seed;
  options.dos_args = pb.replay.dos_args;
  options.start = pb.replay.start;
  options.dir = pb.scratch_directory;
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
  platform::machine_queue_end(m, platform::retrace_start(r.final_retrace + 1));
}

std::string playback_mismatch(const Playback& pb, const Session& s) {
  const uint64_t retrace = platform::machine_retraces(s.program->machine);
  const uint64_t hash = state_hash(*s.program);
  if (retrace == pb.replay.final_retrace && hash == pb.replay.final_hash) return "";
  return "replay " + pb.path + " does not match: the run ended at retrace " + std::to_string(retrace) +
         " in state " + hash_text(hash) + ", the recording at retrace " + std::to_string(pb.replay.final_retrace) +
         " in state " + hash_text(pb.replay.final_hash);
}

}  // namespace vormix::frontend
