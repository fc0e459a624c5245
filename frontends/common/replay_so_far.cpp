#include "common/replay_so_far.h"

#include <cstdio>

#include "common/os.h"
#include "common/replay_checks.h"
#include "common/replay_in_memory.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

// A playback with nobody watching: the sound goes nowhere.
struct SilentHost final : platform::Host {
  void before_advance(platform::Machine& m, uint64_t) override { m.speaker.changes.clear(); }
};

}  // namespace

Replay replay_so_far(const Replay& recorded, uint64_t end) {
  // A practice run with returns is kept as the straight run it is by now.
  Replay r = recorded.rewinds.empty() ? recorded : replay_history(recorded);
  r.checks.clear();
  std::erase_if(r.events, [&](const ReplayEvent& e) { return e.stamp >= end; });
  ReplayEvent stop;
  stop.kind = platform::InputEvent::Kind::end;
  stop.stamp = end;
  r.events.push_back(stop);
  r.final_retrace = platform::retraces_at(end);

  Session s;
  SilentHost silent;
  CheckingHost checking(silent, *s.program);
  play_in_memory(r, s, checking);
  r.checks = checking.seen;
  r.final_retrace = platform::machine_retraces(s.program->machine);
  r.final_hash = state_hash(*s.program);
  return r;
}

std::string write_new_replay(const Replay& r, DosDrive& folder, std::string& error) {
  const std::string text = format_replay(r);
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "GAME%04d.VRP", n);
    std::string why;
    switch (create_in_drive(folder, name, text, why)) {
      case NewFile::made: return utf8_path(host_path(folder.path) / name);
      case NewFile::exists: continue;  // a file, a link or anything else: never written through
      case NewFile::failed: error = "cannot write " + utf8_path(host_path(folder.path) / name) + " (" + why + ")"; return {};
    }
  }
  error = "no free replay name in " + folder.path;
  return {};
}

}  // namespace vormix::frontend
