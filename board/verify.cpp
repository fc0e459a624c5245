#include "board/verify.h"

#include <algorithm>

#include "board/digest.h"
#include "common/replay.h"
#include "common/replay_playback.h"
#include "common/session.h"
#include "platform/host.h"
#include "state_hash.h"

namespace vormix::board {
namespace {

using frontend::Replay;

// Replay versions known to hold only games begun from the title as a player starts them (version
// 2 adds state checks along the way); a newer version may mark practice runs, and is refused until
// the board knows how to read it.
constexpr std::string_view BOARD_HEADERS[] = {"VORMIX-REPLAY 1", "VORMIX-REPLAY 2"};

// Watches the run as it goes: the best score and level of any real game (the demonstration
// game has no players).
struct MeasuringHost final : platform::Host {
  explicit MeasuringHost(const Program& program) : p(program) {}
  void before_advance(platform::Machine&, uint64_t) override { look(); }
  void halting(platform::Machine&) override { look(); }
  void look() {
    if (p.phase != Phase::game || (p.player_count != 1 && p.player_count != 2)) return;
    played = true;
    score = std::max(score, static_cast<int>(p.game.score));
    level = std::max(level, static_cast<int>(p.game.level));
    players = std::max(players, static_cast<int>(p.player_count));
  }
  const Program& p;
  bool played = false;
  int score = 0, level = 0, players = 0;
};

VerifyOutcome refuse(std::string reason) { return {false, std::move(reason), {}}; }

bool header_known(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  std::string_view first = bytes.substr(0, end);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
  for (const std::string_view known : BOARD_HEADERS)
    if (first == known) return true;
  return false;
}

}  // namespace

VerifyOutcome verify_replay(std::string_view bytes, const VerifyLimits& limits) {
  if (bytes.empty()) return refuse("the replay is empty");
  if (bytes.size() > limits.max_bytes)
    return refuse("the replay is larger than " + std::to_string(limits.max_bytes >> 10) + " KiB");
  if (!header_known(bytes)) return refuse("not a replay of a version the board accepts (VORMIX-REPLAY 1 or 2)");
  Replay r;
  std::string error;
  if (!frontend::parse_replay(bytes, r, error)) return refuse("malformed replay: " + error);
  if (r.start != -1) return refuse("the game was not begun from the title");
  if (r.final_retrace > limits.max_periods)
    return refuse("the replay is longer than " + std::to_string(limits.max_periods) + " display periods");

  frontend::Options options;
  options.seed = r.seed;
  options.dos_args = r.dos_args;
  options.start = r.start;
  options.memory_drive = frontend::replay_program_file(r);
  options.play = "(submitted)";
  frontend::Session session;
  int status = 0;
  if (!frontend::open_session(session, options, error, status)) return refuse("cannot play the replay: " + error);
  frontend::apply_replay(session, r);
  MeasuringHost host(*session.program);
  session.program->machine.host = &host;
  frontend::run_session(session, options);

  const Program& p = *session.program;
  const uint64_t periods = platform::machine_retraces(p.machine);
  const uint64_t hash = state_hash(p);
  if (periods != r.final_retrace || hash != r.final_hash)
    return refuse("the replay does not play back to its recorded end (it ended at period " + std::to_string(periods) +
                  " in state " + frontend::hash_text(hash) + ")");
  if (!host.played) return refuse("no game was played: the replay never leaves the title");

  VerifyOutcome out{true, "", {}};
  VerifiedGame& g = out.game;
  g.score = host.score;
  g.level = host.level;
  g.players = host.players;
  g.periods = periods;
  g.seed = r.seed;
  g.final_hash = hash;
  g.replay = frontend::format_replay(r);
  g.digest = sha256_hex(g.replay);
  return out;
}

}  // namespace vormix::board
