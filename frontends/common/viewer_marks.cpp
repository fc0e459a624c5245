/*
 * Finds level starts and lost lives by comparing the game's state with what was last seen, and
 * looks up the neighbours of a display period in the resulting list. A replay is played in memory
 * under a host that looks once per new period and queues the machine's end when the wanted period
 * is reached. Marks are added in rising order of period, and both lookups depend on that order.
 */
#include "common/viewer_marks.h"

#include "common/replay_in_memory.h"

namespace vormix::frontend {
namespace {

// Looks at the state at the first step of every display period.
struct WatchingHost final : platform::Host {
  WatchingHost(const Program& p, uint64_t u) : program(p), until(u) {}
  void before_advance(platform::Machine& m, uint64_t) override {
    m.speaker.changes.clear();
    const uint64_t now = platform::machine_retraces(m);
    // `retrace` starts at 0, so steps within period 0 are passed over.
    if (now == retrace) return;
    retrace = now;
    watch_marks(watch, program, now, marks);
    if (now >= until && !ended) {
      ended = true;
      platform::machine_queue_end(m, m.cycles);
    }
  }
  const Program& program;
  const uint64_t until;
  bool ended = false;
  uint64_t retrace = 0;
  MarkWatch watch;
  std::vector<ViewerMark> marks;
};

}  // namespace

void watch_marks(MarkWatch& w, const Program& p, uint64_t retrace, std::vector<ViewerMark>& marks) {
  const bool in_game = p.phase == Phase::game && (p.player_count == 1 || p.player_count == 2);
  const GameState& g = p.game;
  if (in_game && !w.in_game) {
    marks.push_back({retrace, ViewerMark::Kind::level});
  } else if (in_game && g.current_player == w.player) {
    // Compared just while the same player stays at the controls, so one player's numbers are not
    // held against the other's. A look that finds both a higher level and fewer lives adds the
    // level alone.
    if (g.level > w.level) marks.push_back({retrace, ViewerMark::Kind::level});
    else if (g.lives < w.lives) marks.push_back({retrace, ViewerMark::Kind::life});
  }
  w.in_game = in_game;
  w.player = g.current_player;
  w.level = g.level;
  w.lives = g.lives;
}

std::vector<ViewerMark> replay_marks(const Replay& r, uint64_t until) {
  Session s;
  WatchingHost host(*s.program, until);
  play_in_memory(r, s, host);
  return host.marks;
}

const ViewerMark* mark_before(const std::vector<ViewerMark>& marks, uint64_t retrace) {
  const ViewerMark* found = nullptr;
  for (const ViewerMark& m : marks)
    if (m.retrace < retrace) found = &m;
  return found;
}

const ViewerMark* mark_after(const std::vector<ViewerMark>& marks, uint64_t retrace) {
  for (const ViewerMark& m : marks)
    if (m.retrace > retrace) return &m;
  return nullptr;
}

}  // namespace vormix::frontend
