#include "common/replay_in_memory.h"

#include "common/replay_playback.h"
#include "driver/driver.h"

namespace vormix::frontend {

void play_in_memory(const Replay& recorded, Session& s, platform::Host& host) {
  // A practice run's returns are played as the straight run they left, as --play plays them.
  const Replay r = recorded.rewinds.empty() ? recorded : replay_history(recorded);
  Options options;
  options.practice = r.practice;
  options.seed = r.seed;
  options.dos_args = r.dos_args;
  options.start = r.start;
  options.memory_drive = replay_program_file(r);
  std::string error;
  int status = 0;
  open_session(s, options, error, status);  // a drive in memory and no outputs: nothing to refuse
  apply_replay(s, r);
  s.program->machine.host = &host;
  run_program(*s.program, options.dos_args, s.seed);
}

}  // namespace vormix::frontend
