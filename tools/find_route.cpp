// Plays the game headless with a simple bot at the keyboard and records the session as a
// replay: the golden games of the test suite are made with it.
//   find_route --seed N --players 0|1|2 --out FILE [--until-level L [--end-in-game]] [--careless]
// The bot presses "1" or "2" on the title (nothing for 0: the attract sequence and the
// demonstration game run by themselves), steers through the maze by the cursor keys towards the
// nearest dot it can reach well before any dangerous monster, keeping away from corridors where
// it could be cornered, and chases frightened monsters. When the game is over, or level L has
// been played for ten seconds and it has pressed "q", it quits on the title (with --end-in-game
// the run ends there instead, as a closed window would end it, with the game on screen). Every decision is
// taken from the state on screen when a frame is shown, and every key is stamped at the next
// retrace start, as from a window: the replay of a plausible player.
// Every half second the bot looks ahead: the whole process is forked, each copy plays the next
// four seconds its own way (the bot's choices, or shaken by a seeded noise) and reports whether
// the hero lived and what it scored; the parent goes on the best way. Runs are pure functions of
// their input, so the parent's run is what the copies saw.
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <stdexcept>
#include <vector>

#include "actors/actor_table.h"
#include "common/dos_directory.h"
#include "common/replay_run.h"
#include "common/state_dump.h"
#include "data/tables.h"
#include "maze/movement.h"
#include "platform/machine.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

constexpr double NEVER = std::numeric_limits<double>::infinity();

struct Edge {
  int to;
  int16_t dir;
  int length;  // pixels
};

// Where actors stand aligned (nodes) and the corridors between them, as the game's own
// movement step finds them from the hero's start.
struct Maze {
  std::vector<int16_t> node_pos;
  std::map<int16_t, int> node_of;
  std::vector<std::vector<Edge>> edges;
  // A placement inside a corridor: the nodes at its two ends and how far each is.
  struct OnEdge {
    int behind, ahead;
    int to_behind, to_ahead;
    int16_t dir;  // from behind to ahead
  };
  std::map<std::pair<int16_t, int16_t>, OnEdge> inside;

  int add(int16_t pos) {
    auto [it, fresh] = node_of.emplace(pos, static_cast<int>(node_pos.size()));
    if (fresh) {
      node_pos.push_back(pos);
      edges.emplace_back();
    }
    return it->second;
  }

  void build(int16_t start) {
    std::vector<int> todo{add(start)};
    while (!todo.empty()) {
      const int n = todo.back();
      todo.pop_back();
      const int16_t pos = node_pos[n];
      for (int16_t d = DIR_UP; d <= DIR_LEFT; ++d) {
        if (try_direction(pos, 0, d, d) != d) continue;
        std::vector<Placement> path;
        Placement at{pos, 0};
        do {
          at = advance_actor(at, d, 1);
          path.push_back(at);
        } while (!(at.shift == 0 && row_aligned(at.pos)));
        const bool known = node_of.count(at.pos) != 0;
        const int m = add(at.pos);
        if (!known) todo.push_back(m);
        const int length = static_cast<int>(path.size());
        edges[n].push_back({m, d, length});
        for (int i = 0; i + 1 < length; ++i) inside[{path[i].pos, path[i].shift}] = {n, m, i + 1, length - i - 1, d};
      }
    }
  }

  // The node an actor stands on, or -1.
  int node_at(Placement at) const {
    if (at.shift != 0 || !row_aligned(at.pos)) return -1;
    auto it = node_of.find(at.pos);
    return it == node_of.end() ? -1 : it->second;
  }
  const OnEdge* edge_at(Placement at) const {
    auto it = inside.find({at.pos, at.shift});
    return it == inside.end() ? nullptr : &it->second;
  }
};

platform::KeyStroke key_for(int16_t dir) {
  constexpr uint8_t scans[] = {0x48, 0x4D, 0x50, 0x4B};
  return {scans[dir], 0};
}

// Frames until some dangerous monster could stand on each node. Monsters never turn back, so
// each spreads forward from where it is; frightened ones count from when the pill wears off.
std::vector<double> danger_times(const Program& p, const Maze& maze) {
  const ActorTable& a = p.actors;
  const size_t n = maze.node_pos.size();
  // Per node and the direction a monster arrives in.
  std::vector<std::array<double, 4>> t(n, {NEVER, NEVER, NEVER, NEVER});
  struct Item {
    double when;
    int node;
    int16_t dir;
    bool operator>(const Item& o) const { return when > o.when; }
  };
  std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
  const auto reach = [&](double when, int node, int16_t dir) {
    if (when < t[node][dir]) {
      t[node][dir] = when;
      q.push({when, node, dir});
    }
  };
  const int exit_node = maze.node_of.at(PEN_EXIT_POS);
  for (int i = 0; i < 4; ++i) {
    const int16_t mode = a.mode[i];
    if (mode == MODE_EYES) continue;
    double delay = 0;
    if (mode == MODE_FRIGHT) delay = std::max<int>(p.game.pill_timer, 0);
    const Placement at{a.pos[i], a.shift[i]};
    const int node = maze.node_at(at);
    const Maze::OnEdge* e = maze.edge_at(at);
    if (mode == MODE_PEN || (node < 0 && e == nullptr)) {
      // In the pen: out by the door, heading right, once the hero has eaten enough.
      const int points = std::max(0, i * 10 + p.loop.life_start_score - p.game.score);
      const int16_t pos = a.pos[i];
      const double way = 8 * std::abs(column_of(pos) - PEN_EXIT_COL) + std::abs(pixel_row_of(pos) - 8 * PEN_EXIT_ROW);
      reach(delay + way + 9.0 * points, exit_node, DIR_RIGHT);
    } else if (node >= 0) {
      reach(delay, node, a.heading[i]);
    } else {
      const int16_t heading = a.heading[i];
      if (heading == e->dir)
        reach(std::max<double>(delay, e->to_ahead), e->ahead, e->dir);
      else
        reach(std::max<double>(delay, e->to_behind), e->behind, static_cast<int16_t>(e->dir ^ 2));
    }
  }
  while (!q.empty()) {
    const Item it = q.top();
    q.pop();
    if (it.when > t[it.node][it.dir]) continue;
    for (const Edge& e : maze.edges[it.node])
      if (e.dir != (it.dir ^ 2)) reach(it.when + e.length, e.to, e.dir);
  }
  std::vector<double> earliest(n);
  for (size_t i = 0; i < n; ++i) earliest[i] = *std::min_element(t[i].begin(), t[i].end());
  return earliest;
}

// What a look-ahead found: whether the hero was caught, how long it lived and what it scored.
struct Outlook {
  uint32_t caught;
  uint32_t frames;
  int32_t gained;
  float room;  // frames the nearest dangerous monster needs to where the hero stands at the end
};

struct Bot final : platform::Host {
  // Set up before the run.
  Program* p = nullptr;
  const Maze* maze = nullptr;
  int players = 1;
  int until_level = 0;
  bool careless = false;
  bool end_in_game = false;
  bool verbose = false;
  double base_margin = 16;
  int room = 14;
  int choices = 16;          // ways of playing tried at each look-ahead
  uint64_t plan_every = 30;  // frames between look-aheads
  uint64_t look_ahead = 480;  // frames each way is played on
  int rounds = 6;             // sets of ways tried when all end in a catch

  // The way of playing: 0 the bot's own choices, others shaken by a seeded noise.
  uint32_t policy = 0;
  uint32_t noise_state = 0;
  uint64_t next_plan = 0;
  // In a look-ahead child: where to report and when to stop.
  int report_fd = -1;
  uint64_t rollout_end = 0, rollout_start = 0;
  int32_t rollout_score = 0;

  bool game_seen = false, game_done = false, quit_sent = false, choice_sent = false;
  uint64_t title_frames = 0, frames_at_goal = 0, last_frame = 0;

  // What happened, for the summary.
  int games = 0, pills = 0, monsters_eaten = 0, lives_lost = 0, turn_changes = 0, max_level = 0;
  std::array<int16_t, 5> last_mode{};
  int16_t last_pill_flags = 15, last_player = 0, last_lives = 0;

  void press(platform::Machine& m, platform::KeyStroke key) {
    platform::machine_queue_key(m, platform::retrace_start(platform::machine_retraces(m) + 1), key);
  }

  uint32_t noise() {
    noise_state = noise_state * 1103515245u + 12345u;
    return noise_state >> 16;
  }

  [[noreturn]] void report(bool caught) {
    float space = 0;
    if (!caught && p->phase == Phase::game) {
      const std::vector<double> mt = danger_times(*p, *maze);
      const ActorTable& a = p->actors;
      const int node = maze->node_at({a.pos[HERO], a.shift[HERO]});
      const Maze::OnEdge* e = maze->edge_at({a.pos[HERO], a.shift[HERO]});
      const double t = node >= 0 ? mt[node] : e ? std::min(mt[e->ahead], mt[e->behind]) : 0;
      space = static_cast<float>(std::min(t, 120.0));
    }
    const Outlook o{caught ? 1u : 0u, static_cast<uint32_t>(last_frame - rollout_start),
                    static_cast<int32_t>(p->game.score - rollout_score), space};
    const ssize_t written = write(report_fd, &o, sizeof o);
    _exit(written == sizeof o ? 0 : 1);
  }

  // The hero is caught in the frame after the last one shown: the life is taken before the
  // death animation's first wait.
  void before_advance(platform::Machine& m, uint64_t) override {
    if (report_fd >= 0 && platform::machine_retraces(m) >= rollout_end) report(false);
    const GameState& g = p->game;
    if (p->phase != Phase::game || g.lives >= last_lives || g.current_player != last_player) return;
    last_lives = g.lives;
    ++lives_lost;
    if (report_fd >= 0) report(true);
  }

  void page_shown(platform::Machine& m) override {
    const uint64_t frame = platform::machine_retraces(m);
    last_frame = frame;
    if (report_fd >= 0 && (frame >= rollout_end || p->phase != Phase::game)) report(false);
    if (report_fd < 0 && verbose && frame / 3600 != (frame - 1) / 3600)
      std::fprintf(stderr, "retrace %llu: phase %d level %d score %d lives %d hero %d+%d\n",
                   static_cast<unsigned long long>(frame), static_cast<int>(p->phase), p->game.level, p->game.score,
                   p->game.lives, p->actors.pos[HERO], p->actors.shift[HERO]);
    if (p->phase == Phase::title) {
      on_title(m);
      return;
    }
    if (p->phase != Phase::game) return;
    if (!game_seen || game_done) {
      game_seen = true;
      game_done = false;
      last_lives = p->game.lives;
    }
    title_frames = 0;
    observe();
    if (players == 0) return;
    if (until_level != 0 && p->game.level >= until_level && ++frames_at_goal == 600) {
      if (end_in_game)
        platform::machine_queue_end(m, platform::retrace_start(frame + 1));
      else
        press(m, {0x10, 'q'});
    }
    if (report_fd < 0 && !careless && frame >= next_plan) plan(frame);
    noise_state = policy * 2654435761u + static_cast<uint32_t>(frame);
    steer(m);
  }

  // Plays each way on for a while in a copy of the whole process and keeps the best; when every
  // way ends in a catch, more ways are tried.
  void plan(uint64_t frame) {
    double best = -1;
    Outlook chosen{};
    for (int round = 0; round < rounds && best < 1e6; ++round) {
      std::fflush(nullptr);
      std::vector<std::pair<pid_t, int>> children;
      std::vector<uint32_t> policies;
      for (int c = 0; c < choices; ++c) {
        // The way chosen last time goes on as it was seen to; then the bot's own, then new ones.
        const int n = round * choices + c;
        policies.push_back(n == 0 ? policy : n == 1 ? 0 : static_cast<uint32_t>(n) * 7919u + static_cast<uint32_t>(frame));
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
          close(fds[0]);
          report_fd = fds[1];
          policy = policies.back();
          rollout_start = frame;
          rollout_end = frame + look_ahead;
          rollout_score = p->game.score;
          return;
        }
        close(fds[1]);
        children.push_back({pid, fds[0]});
      }
      for (int c = 0; c < choices; ++c) {
        Outlook o{1, 0, 0, 0};
        if (read(children[c].second, &o, sizeof o) != sizeof o) o = {1, 0, 0, 0};
        close(children[c].second);
        waitpid(children[c].first, nullptr, 0);
        // Living on comes first, then not ending up close to a monster, then eating.
        const double value = (o.caught ? 0.0 : 1e6) + 100.0 * o.frames - 1500.0 * std::max(0.0f, 40.0f - o.room) +
                             3.0 * o.room + 40.0 * o.gained;
        if (value > best) {
          best = value;
          chosen = o;
          policy = policies[c];
        }
      }
    }
    if (verbose && chosen.caught)
      std::fprintf(stderr, "plan at %llu: policy %u caught %u after %u frames, room %.0f, gained %d\n",
                   static_cast<unsigned long long>(frame), policy, chosen.caught, chosen.frames, chosen.room,
                   chosen.gained);
    next_plan = frame + plan_every;
  }

  void on_title(platform::Machine& m) {
    if (game_seen && !game_done) {
      game_done = true;
      ++games;
    }
    ++title_frames;
    if (quit_sent) return;
    const bool goal = until_level == 0 || max_level >= until_level;
    if (players == 0 ? game_done && goal && title_frames > 120 : game_done) {
      press(m, {0x10, 'q'});
      quit_sent = true;
    } else if (players != 0 && !choice_sent && title_frames > 100) {
      press(m, {static_cast<uint8_t>(players == 1 ? 0x02 : 0x03), static_cast<uint8_t>('0' + players)});
      choice_sent = true;
    }
  }

  void observe() {
    const ActorTable& a = p->actors;
    for (int i = 0; i < 4; ++i) {
      if (last_mode[i] == MODE_FRIGHT && a.mode[i] == MODE_EYES) ++monsters_eaten;
      last_mode[i] = a.mode[i];
    }
    const GameState& g = p->game;
    pills += __builtin_popcount(static_cast<unsigned>(last_pill_flags & ~g.pill_flags & 15));
    if (g.current_player != last_player) ++turn_changes;
    last_pill_flags = g.pill_flags;
    last_player = g.current_player;
    last_lives = g.lives;
    max_level = std::max<int>(max_level, g.level);
  }

  bool item_at(int16_t pos) const {
    if (static_cast<uint16_t>(pos) == FRUIT_SPOT) return false;
    const int page = page_number(p->game.background_page);
    const uint32_t word =
        p->machine.ega.vram[page * platform::PAGE_BYTES + ((static_cast<uint16_t>(pos) + 280) & 0x1FFF)];
    return ((word >> 24) & 0x0F) != 0;
  }

  // A way to go: ask for `key` now, and the hero reaches `node` after `pixels`.
  struct Option {
    int16_t key;
    int node;
    double pixels;
    double dot = NEVER;  // when the nearest dot (or a frightened monster, early) is reached
    int reach = 0;       // nodes reachable in time
    double spare = -NEVER;
  };

  // Spreads the hero's arrival times from the option's first node through the nodes it reaches
  // `margin` frames before any monster; notes the nearest thing to eat and how much room there is.
  void explore(Option& o, const std::vector<double>& mt, double margin, std::vector<double>& ht) {
    const Maze& mz = *maze;
    std::fill(ht.begin(), ht.end(), NEVER);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> q;
    if (o.pixels + margin < mt[o.node]) {
      ht[o.node] = o.pixels;
      q.push({o.pixels, o.node});
    }
    const ActorTable& a = p->actors;
    while (!q.empty()) {
      auto [when, node] = q.top();
      q.pop();
      if (when > ht[node]) continue;
      ++o.reach;
      o.spare = std::max(o.spare, mt[node] - when);
      const int16_t pos = mz.node_pos[node];
      double value = NEVER;
      if (item_at(pos) && when > 0) value = when + (policy != 0 ? noise() % 64 : 0);
      for (int i = 0; i < 4; ++i)
        if (a.mode[i] == MODE_FRIGHT && when + 20 < p->game.pill_timer &&
            std::abs(column_of(a.pos[i]) - column_of(pos)) + std::abs(cell_row_of(a.pos[i]) - cell_row_of(pos)) <= 2)
          value = std::min(value, when - 300);
      o.dot = std::min(o.dot, value);
      for (const Edge& e : mz.edges[node]) {
        // A dot costs the hero a frame.
        const double next = when + e.length + (item_at(mz.node_pos[e.to]) ? 1 : 0);
        if (next + margin >= mt[e.to] || next >= ht[e.to]) continue;
        ht[e.to] = next;
        q.push({next, e.to});
      }
    }
  }

  void steer(platform::Machine& m) {
    const Maze& mz = *maze;
    const ActorTable& a = p->actors;
    // Where the hero stands when the next frame reads the key.
    const Placement hero = advance_actor({a.pos[HERO], a.shift[HERO]}, a.move_dir[HERO], a.speed[HERO]);
    const int16_t moving = a.move_dir[HERO] != DIR_NONE ? a.move_dir[HERO] : a.heading[HERO];
    std::vector<Option> options;
    const int node = mz.node_at(hero);
    if (node >= 0) {
      for (const Edge& e : mz.edges[node]) options.push_back({e.dir, e.to, static_cast<double>(e.length)});
    } else if (const Maze::OnEdge* e = mz.edge_at(hero)) {
      const bool forward = moving != (e->dir ^ 2);
      const int ahead = forward ? e->ahead : e->behind;
      const int behind = forward ? e->behind : e->ahead;
      const int16_t dir = forward ? e->dir : static_cast<int16_t>(e->dir ^ 2);
      options.push_back({static_cast<int16_t>(dir ^ 2), behind, static_cast<double>(forward ? e->to_behind : e->to_ahead)});
      // Through the node ahead, turning there: the key asks for the turn in advance.
      const double to_ahead = forward ? e->to_ahead : e->to_behind;
      for (const Edge& x : mz.edges[ahead])
        if (x.dir != (dir ^ 2)) options.push_back({x.dir, x.to, to_ahead + x.length});
      if (item_at(mz.node_pos[ahead]))
        for (Option& o : options)
          if (o.node != behind) o.dot = to_ahead;
    } else {
      return;
    }

    const std::vector<double> mt = danger_times(*p, mz);
    const double margin = careless ? -1000 : policy != 0 ? 6 + noise() % 40 : base_margin;
    std::vector<double> ht(mz.node_pos.size());
    for (Option& o : options) explore(o, mt, margin, ht);

    // Room enough not to be cornered, then the nearest food; else the most room.
    const int enough = careless ? 0 : room;
    const Option* best = nullptr;
    for (const Option& o : options) {
      if (best == nullptr) {
        best = &o;
        continue;
      }
      const bool o_roomy = o.reach >= enough, b_roomy = best->reach >= enough;
      if (o_roomy != b_roomy) {
        if (o_roomy) best = &o;
        continue;
      }
      if (o_roomy ? o.dot < best->dot || (o.dot == best->dot && o.spare > best->spare)
                  : o.reach > best->reach || (o.reach == best->reach && o.spare > best->spare))
        best = &o;
    }
    // A shaken way of playing now and then takes any way that is not hopeless.
    if (policy != 0 && noise() % 8 == 0) {
      const Option& any = options[noise() % options.size()];
      if (any.reach > 0) best = &any;
    }
    if (best->key != a.wanted_dir) press(m, key_for(best->key));
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays a game with a simple bot and records it as a replay."};
  int seed = 1;
  std::string out;
  Bot bot;
  app.add_option("--seed", seed, "random seed")->check(CLI::Range(0, 65535));
  app.add_option("--players", bot.players, "0: only watch the demonstration game; 1 or 2 players")
      ->check(CLI::Range(0, 2));
  app.add_option("--out", out, "the replay to write")->required();
  app.add_option("--until-level", bot.until_level, "quit the game after playing a while on this level");
  app.add_flag("--careless", bot.careless, "ignore the monsters and never look ahead");
  app.add_flag("--end-in-game", bot.end_in_game,
               "at --until-level, end the run in the game (as a closed window would) instead of pressing \"q\"");
  app.add_flag("--verbose", bot.verbose, "say how the game goes every minute, and every look-ahead that sees a catch");
  app.add_option("--margin", bot.base_margin, "frames the hero keeps ahead of the monsters");
  app.add_option("--room", bot.room, "nodes the hero must be able to reach safely");
  app.add_option("--choices", bot.choices, "ways of playing tried at each look-ahead")->check(CLI::Range(1, 64));
  app.add_option("--look-ahead", bot.look_ahead, "frames each way is played on");
  CLI11_PARSE(app, argc, argv);

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("find-route-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << fresh_program_file(10);
  Maze maze;
  maze.build(data::start_pos[HERO]);
  bot.maze = &maze;

  Options options;
  options.dir = dir.string();
  options.seed = static_cast<uint16_t>(seed);
  options.record = out;
  options.frames = 60ull * 60 * 60;  // an hour at most
  ReplayRun replay;
  Session session;
  std::string error;
  int status = 0;
  if (!open_session(session, options, error, status)) {
    std::fprintf(stderr, "find_route: %s\n", error.c_str());
    return 2;
  }
  bot.p = session.program.get();
  queue_script(session, options);
  session.program->machine.host = replay_start(replay, session, options, bot, error);
  if (session.program->machine.host == nullptr) {
    std::fprintf(stderr, "find_route: %s\n", error.c_str());
    return 2;
  }
  try {
    run_session(session, options);
    if (bot.report_fd >= 0) bot.report(false);  // a look-ahead never goes on to the end
  } catch (const std::exception& e) {
    std::fprintf(stderr, "find_route: %s\n", e.what());
    return 2;
  }
  fs::remove_all(dir);
  if (replay_finish(replay, session, options, error) != 0) {
    std::fprintf(stderr, "find_route: %s\n", error.c_str());
    return 1;
  }
  // The state-dump fields the golden test checks, and how the game went.
  const nlohmann::ordered_json state = state_json(*session.program);
  std::ofstream notes(out, std::ios::app);
  for (const char* pointer : {"/retraces", "/phase", "/player_count", "/level", "/score", "/high_score", "/lives",
                              "/current_player", "/player_records/0/score", "/player_records/1/score"})
    notes << "# expect " << pointer << ' ' << state.at(nlohmann::ordered_json::json_pointer(pointer)).dump() << '\n';
  const GameState& g = session.program->game;
  char summary[300];
  std::snprintf(summary, sizeof summary, "%d games, level %d reached, %d pills, %d monsters eaten, %d lives lost, %d changes of turn",
                bot.games, bot.max_level, bot.pills, bot.monsters_eaten, bot.lives_lost, bot.turn_changes);
  notes << "# " << summary << '\n';
  std::printf("%s: %llu display periods, score %d, %s\n", out.c_str(),
              static_cast<unsigned long long>(platform::machine_retraces(session.program->machine)), g.score * 10, summary);
  return 0;
}
