/*
 * Runs the game program over and over on a simulated machine, with input drawn from one seeded
 * generator, and gathers faults and counts in a SoakResult. run_soak prepares VORMIX.EXE, picks
 * arguments, stick and seed or a recorded opening, installs a SoakHost and calls run_program, then
 * checks the file and the final state. During the run the host queues input before the clock
 * advances and judges the state at each page flip through frame_faults. One generator serves all
 * programs, so adding or moving a draw changes what follows for a given seed. VORMIX.EXE carries
 * its high score from one program to the next.
 */
#include "soak/soak.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "actors/actor_table.h"
#include "common/dos_directory.h"
#include "common/dos_open.h"
#include "common/key_script.h"
#include "common/replay.h"
#include "driver/driver.h"
#include "state_hash.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using platform::KeyStroke;
using platform::Machine;

// splitmix64: the soak's own generator, apart from the game's.
struct Rng {
  // Zero is a valid seed, since next() adds its constant before mixing.
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be at least 1, as the remainder by 0 is undefined; callers that draw from a list must
  // know it is not empty.
  uint64_t below(uint64_t n) { return next() % n; }
  // Both ends are included: between(2, 6) is 2 + below(5), which gives 2 to 6. low must not exceed
  // high.
  uint64_t between(uint64_t low, uint64_t high) { return low + below(high - low + 1); }
};

// The lookup's result is used unchecked, so the name must be one that key_by_name knows.
KeyStroke named(const char* name) { return *key_by_name(name); }

// The order matters: emit picks entries 0 to 3 as up, down, left and right, and burst draws its
// steering keys from the first four.
const std::array<KeyStroke, 8> STEERING_KEYS = {named("up"),  named("down"), named("left"), named("right"),
                                                named("kp8"), named("kp2"),  named("kp4"),  named("kp6")};
// Keys that choose nothing: named keys, letters, digits and signs other than "1", "2", "q", "Q".
const std::vector<KeyStroke> OTHER_KEYS = [] {
  std::vector<KeyStroke> keys;
  for (const char* n : {"enter", "esc", "space", "backspace", "tab", "pgup", "pgdn", "home", "end", "ins", "del",
                        "f1", "f5", "f10"})
    keys.push_back(named(n));
  // Runs from "!" to "~"; the space is already in the list by name. A character that key_by_name
  // does not know is skipped.
  for (char c = '!'; c < 0x7F; ++c)
    if (c != '1' && c != '2' && c != 'q' && c != 'Q')
      if (const auto k = key_by_name(std::string_view(&c, 1))) keys.push_back(*k);
  return keys;
}();

// The dot and pill anchors of the spot list, each once (one dot stands there three times).
const std::vector<uint16_t>& eatable_spots() {
  // Built on the first call and kept. The sort comes first because std::unique drops only equal
  // neighbours.
  static const std::vector<uint16_t> spots = [] {
    std::vector<uint16_t> s(data::spot_list.begin(), data::spot_list.begin() + 241);
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    return s;
  }();
  return spots;
}

// Whether the hero's 16 x 16 block fits at cell (row, col): the four cells it covers are open.
bool hero_fits(int row, int col) {
  // The range test guards the reads below it: row 23 and column 38 are the last whose second row
  // and column, 24 and 39, lie in a 25 by 40 map. It also keeps the cell indexes of
  // way_to_nearest_dot inside its arrays.
  if (row < 2 || row > 23 || col < 0 || col > 38) return false;
  const auto& map = data::tile_map;
  return map[row][col] == 0 && map[row][col + 1] == 0 && map[row + 1][col] == 0 && map[row + 1][col + 1] == 0;
}

bool dot_at(const Program& p, int row, int col) {
  // Turns the page's segment into a page number: segments count 16 bytes, so 512 of them make a
  // page of 8192. A segment 0x400 above VIDEO_SEGMENT gives 0x400 >> 9 = 2.
  const int page = (p.game.background_page - platform::VIDEO_SEGMENT) >> 9 & 3;
  // A cell is 8 lines of 40 bytes, hence 320 a row. Row 3, column 5 is byte 965, and the test
  // reads byte 965 + 280 = 1245, seven lines further down. Callers pass cells that hero_fits
  // accepted, so the sum stays inside the page.
  const int spot = row * 320 + col;
  return ((p.machine.ega.vram[static_cast<size_t>(page * platform::PAGE_BYTES + spot + 280)] >> 24) & 0x0F) != 0;
}

// A greedy player: the first step of a shortest way through the maze from the hero's next cell
// to the nearest dot or pill still standing, monsters or not; DIR_NONE when none can be reached.
int16_t way_to_nearest_dot(const Program& p) {
  const ActorTable& a = p.actors;
  int row = cell_row_of(a.pos[HERO]);
  int col = column_of(a.pos[HERO]);
  // pos names the left cell of a shifted block. Moving right, the hero is already on his way to
  // the cell after it, so the search starts there; moving left, pos is already the cell he is
  // entering.
  if (a.heading[HERO] == DIR_RIGHT && a.shift[HERO] != 0) ++col;
  if (a.heading[HERO] == DIR_DOWN && !row_aligned(a.pos[HERO])) ++row;
  if (!hero_fits(row, col)) return DIR_NONE;
  // The index d is returned as a direction, so the order up, right, down, left has to match the
  // DIR_ constants.
  constexpr int dr[4] = {-1, 0, 1, 0};
  constexpr int dc[4] = {0, 1, 0, -1};
  std::array<int8_t, 25 * 40> first{};  // the first step taken to reach a cell, + 1; 0 unseen
  std::array<int16_t, 25 * 40> queue{};
  size_t head = 0, tail = 0;
  // 5 marks the start as seen while staying apart from the steps, which are stored as 1 to 4.
  first[static_cast<size_t>(row * 40 + col)] = 5;
  queue[tail++] = static_cast<int16_t>(row * 40 + col);
  // Breadth first, so the first dot met is a nearest one in steps. A cell is queued only while its
  // entry in first is 0, so none enters twice and 1000 places are enough.
  while (head < tail) {
    const int cell = queue[head++];
    const int r = cell / 40, c = cell % 40;
    // The start cell itself is passed over: its mark is no step, and 5 - 1 would not be a
    // direction to steer in.
    if (first[static_cast<size_t>(cell)] != 5 && dot_at(p, r, c)) return static_cast<int16_t>(first[static_cast<size_t>(cell)] - 1);
    for (int d = 0; d < 4; ++d) {
      const int nr = r + dr[d], nc = c + dc[d];
      if (!hero_fits(nr, nc) || first[static_cast<size_t>(nr * 40 + nc)] != 0) continue;
      // A neighbour of the start records its own direction, and cells further on inherit it. A way
      // that begins to the right (d = 1) stores 2 in each of its cells, and 2 - 1 = 1 is returned
      // at the dot.
      first[static_cast<size_t>(nr * 40 + nc)] = static_cast<int8_t>(first[static_cast<size_t>(cell)] == 5 ? d + 1 : first[static_cast<size_t>(cell)]);
      queue[tail++] = static_cast<int16_t>(nr * 40 + nc);
    }
  }
  return DIR_NONE;
}

// 5,000 goes six times into 32,767, so 3 + 1 + 6 = 10.
constexpr int16_t MAX_LIVES = 10;  // 3, the extra life at 1,000 tens and one per 5,000 tens up to 32,767
// An unshifted block at pos 7540 ends at 7540 + 15 * 40 + 1 = 8141. The same pos with a shift
// touches one byte more and counts as a fault.
constexpr int LAST_BYTE_IN_PLAY = 8141;  // an actor at the bottom end of the vertical tunnel
constexpr const char* NOTICE = "THANK YOU FOR PLAYING VORMIX MAN";

// A file that cannot be opened gives an empty string.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads the last two bytes, low byte first: 2Ch 01h gives 300. The casts to uint8_t keep a byte of
// 80h or more from being sign-extended into the other half. A file too short to hold a word gives
// 10, the figure run_soak makes the fresh file with.
int16_t word_of(const std::string& file) {
  if (file.size() < 2) return 10;
  return static_cast<int16_t>(static_cast<uint8_t>(file[file.size() - 2]) | static_cast<uint8_t>(file.back()) << 8);
}

// The demonstration runs in the game phase too and is told apart by a player count of 0.
const char* phase_name(const Program& p) {
  switch (p.phase) {
    case Phase::startup: return "start-up";
    case Phase::title: return "title";
    case Phase::game: return p.player_count == 0 ? "demonstration" : p.player_count == 1 ? "one-player game" : "two-player game";
    case Phase::ended: return "end";
  }
  return "?";
}

// What one program of the soak follows from flip to flip.
struct GameTrack {
  // False outside the game phase, so that the next game frame counts as a new game.
  bool in_game = false;
  // Whether the last frame looked like an untouched start; a run of such frames then counts as one
  // game.
  bool fresh = false;
  int16_t player = 0;
  std::array<int16_t, 2> score{}, lives{}, level{};
};

// Serves one program. It holds references to the program, the generator, the result and the
// options, so all four must outlive it, and the machine must not keep its pointer after the run.
class SoakHost final : public platform::Host {
 public:
  SoakHost(Program& p, Rng& rng, SoakResult& result, const SoakOptions& options, uint64_t program, bool stick,
           int16_t word_at_start)
      : p_(p), rng_(rng), r_(result), options_(options), program_(program), stick_(stick), word_at_start_(word_at_start) {}

  // Queues each step that falls due up to target. emit moves next_ at least two display periods
  // on, which ends the loop, and the maximum with m.cycles keeps a late step from being stamped in
  // the past.
  void before_advance(Machine& m, uint64_t target) override {
    while (next_ <= target) {
      emit(m, std::max(next_, m.cycles));
    }
  }

  void page_shown(Machine&) override { check(); }

  // Input of the soak's own begins after `stamp`.
  void start_after(uint64_t stamp) { next_ = platform::retrace_start(platform::retraces_at(stamp) + 1); }

  int16_t best_score_seen() const { return best_score_; }
  bool break_sent() const { return break_sent_; }

  // Counts each failure but keeps only the first failures_kept texts. A full list also stops
  // run_soak from starting another program.
  void fail(const std::string& what) {
    ++r_.failure_count;
    if (r_.failures.size() < options_.failures_kept)
      r_.failures.push_back("program " + std::to_string(program_) + ", display period " +
                            std::to_string(platform::machine_retraces(p_.machine)) + ", " + phase_name(p_) + ": " + what);
  }

 private:
  // Counts keys as they are queued, including those a full buffer drops later. The keys of a
  // recorded opening go to the machine directly and are not counted here.
  void key(Machine& m, uint64_t at, KeyStroke k) {
    platform::machine_queue_key(m, at, k);
    ++r_.keys_sent;
  }

  // The four sources are equally likely. Values inside braces are evaluated left to right, so the
  // two draws of one key keep their order.
  KeyStroke any_key() {
    switch (rng_.below(4)) {
      case 0: return STEERING_KEYS[rng_.below(STEERING_KEYS.size())];
      case 1: return OTHER_KEYS[rng_.below(OTHER_KEYS.size())];
      // Keys no name gives: extended codes (character 0 or E0h) and stray bytes.
      case 2: return {static_cast<uint8_t>(rng_.below(0x59)), static_cast<uint8_t>(rng_.below(2) == 0 ? 0x00 : 0xE0)};
      default: return {static_cast<uint8_t>(rng_.below(256)), static_cast<uint8_t>(rng_.below(256))};
    }
  }

  // Even the shortest burst, 16 keys, is more than the 15 the keyboard buffer holds. The stamps
  // lie at most 47 * 2 = 94 cycles after `at` and need not ascend.
  void burst(Machine& m, uint64_t at) {
    const uint64_t n = rng_.between(16, 48);
    for (uint64_t i = 0; i < n; ++i) key(m, at + i * rng_.below(3), rng_.below(3) == 0 ? any_key() : STEERING_KEYS[rng_.below(4)]);
  }

  void stick_move(Machine& m, uint64_t at) {
    uint16_t x = static_cast<uint16_t>(rng_.between(0, 700));
    uint16_t y = static_cast<uint16_t>(rng_.between(0, 700));
    if (rng_.below(20) == 0) x = platform::AXIS_ABSENT;  // an unplugged or broken axis
    if (rng_.below(20) == 0) y = platform::AXIS_ABSENT;
    platform::machine_queue_stick(m, at, x, y);
    ++r_.stick_moves;
  }

  // One step of input at `at`; then the time of the next, `wait` display periods on.
  void emit(Machine& m, uint64_t at) {
    // 0 means that no branch has chosen a wait yet; on the title the keys share the default set
    // after them.
    uint64_t wait = 0;
    // A break does not replace the step: the stick and key choices below still follow.
    if (rng_.below(20000) == 0) {
      platform::machine_queue_break(m, at);
      break_sent_ = true;
    }
    if (stick_ && rng_.below(2) == 0) stick_move(m, at);
    if (p_.phase != Phase::game) {
      // Out of 100 steps on the title, about 40 only wait, 22 press "1", 22 press "2", 4 quit, 7
      // press any key and 5 send a burst.
      const uint64_t roll = rng_.below(100);
      if (roll < 40) {
        wait = rng_.between(600, 4000);  // long enough for the attract sequence to hand over
      } else if (roll < 62) {
        key(m, at, named("1"));
      } else if (roll < 84) {
        key(m, at, named("2"));
      } else if (roll < 88) {
        key(m, at, named(rng_.below(2) == 0 ? "q" : "Q"));
      } else if (roll < 95) {
        key(m, at, any_key());
      } else {
        burst(m, at);
      }
      if (wait == 0) wait = rng_.between(20, 300);
    } else if (p_.player_count == 0) {
      // A key can end the demonstration, so six steps in ten send none and let it play on.
      if (rng_.below(10) < 6) {
        wait = rng_.between(100, 3000);
      } else {
        key(m, at, any_key());
        wait = rng_.between(20, 200);
      }
    } else {
      // The greedy player steers every few periods and so quits, bursts and strays less often.
      const uint64_t roll = greedy_ ? rng_.below(8000) : rng_.below(1000);
      const int16_t way = greedy_ ? way_to_nearest_dot(p_) : DIR_NONE;
      // Rolls under 100 fall through to the quits, bursts and strays even when a way is known. For
      // the greedy player that is 100 in 8000, with 3 in 8000 quitting against 3 in 1000 for the
      // other. Without a way, higher rolls end in a random steering key.
      if (way != DIR_NONE && roll >= 100) {
        // STEERING_KEYS is ordered up, down, left, right, unlike the directions, so the direction
        // cannot serve as the index.
        key(m, at, STEERING_KEYS[static_cast<size_t>(way == DIR_UP ? 0 : way == DIR_DOWN ? 1 : way == DIR_LEFT ? 2 : 3)]);
      } else if (roll < 3) {
        key(m, at, named("q"));
      } else if (roll < 33) {
        burst(m, at);
      } else if (roll < 80) {
        key(m, at, any_key());
      } else {
        key(m, at, STEERING_KEYS[rng_.below(STEERING_KEYS.size())]);
      }
      wait = greedy_ ? rng_.between(2, 6) : rng_.below(20) == 0 ? rng_.between(100, 1000) : rng_.between(2, 50);
    }
    // The wait counts whole display periods, and the cycle inside the chosen period is random, so
    // input falls anywhere between two retraces. A step in period 500 with a wait of 20 is
    // followed by one somewhere in period 520.
    const uint64_t k = platform::retraces_at(at) + wait;
    next_ = platform::retrace_start(k) + rng_.below(platform::retrace_start(k + 1) - platform::retrace_start(k));
  }

  // Judges the frame on its own first, then against track_, which holds what the previous flips
  // showed. The new figures are stored last, after the comparisons that need the old ones.
  void check() {
    ++r_.frames_checked;
    const GameState& g = p_.game;
    // Only the first flip can be held against the file as it stood before the start, because play
    // may raise the high score afterwards.
    if (first_flip_) {
      first_flip_ = false;
      if (g.high_score != word_at_start_)
        fail("high score " + std::to_string(g.high_score) + " read, the file holds " + std::to_string(word_at_start_));
    }
    for (const std::string& fault : frame_faults(p_)) fail(fault);
    if (p_.phase != Phase::game) {
      ++r_.frames[SOAK_TITLE];
      // The game has just been left. Lives remaining for the player last seen mean that it was
      // ended from outside and not played out.
      if (track_.in_game && track_.lives[track_.player] > 0) ++r_.games_cut_short;
      track_.in_game = false;
      return;
    }
    // The clamp, like the mask on the current player below, keeps the array indexes valid when the
    // state is bad; frame_faults has already reported the bad value.
    const int16_t players = std::clamp<int16_t>(p_.player_count, 0, 2);
    ++r_.frames[SOAK_DEMO + players];
    const int cp = g.current_player & 1;
    // A game's first frames: nothing eaten yet, player 1 on three lives.
    const bool fresh = g.score == 0 && g.lives == START_LIVES && g.dots_left == DOTS_PER_LEVEL && g.current_player == 0 &&
                       g.pill_flags == 15;
    // A game begins on coming from another phase, or when an untouched start appears after a frame
    // that was not one, as when a new game follows with no title flip between. Resetting track_
    // keeps the return of the score to 0 from being reported as a fall.
    if (!track_.in_game || (fresh && !track_.fresh)) {
      track_ = GameTrack{};
      track_.in_game = true;
      track_.level = {g.level, g.level};
      track_.lives = {g.lives, START_LIVES};
      ++r_.games[players];
      // Half the games are played by a player who goes for the dots, so that levels get cleared.
      greedy_ = rng_.below(2) == 0;
    } else if (cp != track_.player) {
      // On a change of turn lives and levels are not compared, as the last frame belonged to the
      // other player.
      ++r_.turn_changes;
    } else {
      if (g.lives < track_.lives[cp]) ++r_.lives_lost;
      if (g.level > track_.level[cp]) ++r_.levels_cleared;
    }
    // Scores are kept per player, so this also compares across turns, with the score the player
    // had when last seen.
    if (g.score < track_.score[cp])
      fail("player " + std::to_string(cp + 1) + "'s score fell from " + std::to_string(track_.score[cp]) + " to " +
           std::to_string(g.score));
    track_.fresh = fresh;
    track_.player = static_cast<int16_t>(cp);
    track_.score[cp] = g.score;
    track_.lives[cp] = g.lives;
    track_.level[cp] = g.level;
    // This maximum covers the one program, for the check against its final high score; the one in
    // r_ covers the whole soak.
    best_score_ = std::max(best_score_, g.score);
    r_.best_score = std::max(r_.best_score, g.score);
    r_.best_level = std::max(r_.best_level, g.level);
  }

  Program& p_;
  Rng& rng_;
  SoakResult& r_;
  const SoakOptions& options_;
  uint64_t program_;
  bool stick_;
  int16_t word_at_start_;
  // At 0 the first step falls due as soon as the clock advances; after a recorded opening
  // start_after puts it off.
  uint64_t next_ = 0;
  bool first_flip_ = true;
  bool break_sent_ = false;
  // Drawn anew for each game in check().
  bool greedy_ = false;
  int16_t best_score_ = 0;
  GameTrack track_;
};

// A recorded game to open a program with, up to its first "q": the soak plays on from there,
// in the levels the recording reached.
struct Opening {
  Replay replay;
  std::vector<ReplayEvent> events;  // its keys and stick movements before the first "q"
};

// A replay that cannot be read is left out and its error added to `errors`. run_soak passes its
// failure list there, so the soak goes on but counts as failed.
std::vector<Opening> load_openings(const std::vector<std::string>& paths, std::vector<std::string>& errors) {
  std::vector<Opening> openings;
  for (const std::string& path : paths) {
    Opening o;
    std::string error;
    if (!read_replay_file(path, o.replay, error)) {
      errors.push_back(error);
      continue;
    }
    for (const ReplayEvent& e : o.replay.events) {
      // Stops before the first "q", whatever the state it was pressed in. Events that are neither
      // keys nor stick movements are dropped, which lets run_soak treat a non-key as a stick
      // movement.
      if (e.kind == platform::InputEvent::Kind::key && (e.key.ch == 'q' || e.key.ch == 'Q')) break;
      if (e.kind == platform::InputEvent::Kind::key || e.kind == platform::InputEvent::Kind::stick) o.events.push_back(e);
    }
    openings.push_back(std::move(o));
  }
  return openings;
}

// Writes the word in the layout that word_of reads. The file must exist and hold at least two
// bytes.
void put_word(const fs::path& file, int16_t word) {
  // Opening for reading as well keeps the contents; opening for output alone would empty the file.
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(-2, std::ios::end);
  const auto w = static_cast<uint16_t>(word);
  const char bytes[2] = {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
  f.write(bytes, 2);
}

// The DOS command line of one program: nothing, "jon", "joff", or something start-up ignores.
std::vector<std::string> dos_arguments(Rng& rng) {
  // Only the cases with "jon" as the first argument, two in eight, make run_soak favour a stick
  // and count a joystick program.
  switch (rng.below(8)) {
    case 0:
    case 1:
    case 2: return {};
    case 3:
    case 4: return {"jon"};
    case 5: return {"joff"};
    case 6: return {"JON", "jon"};
    default: return {"joff", "jon"};
  }
}

}  // namespace

// Counts distinct anchors, so that a dot listed several times is one dot, as in dots_left. The
// offset wraps within the page for anchors near its end.
int dots_in_background_page(const Program& p) {
  const int page = (p.game.background_page - platform::VIDEO_SEGMENT) >> 9 & 3;
  const auto& vram = p.machine.ega.vram;
  int n = 0;
  for (uint16_t spot : eatable_spots()) {
    // Row 7 of the spot's block, its left byte, in plane 3: the dot's or the pill's middle.
    const uint32_t planes = vram[static_cast<size_t>(page * platform::PAGE_BYTES + (spot + 280) % platform::PAGE_BYTES)];
    if (((planes >> 24) & 0x0F) != 0) ++n;
  }
  return n;
}

// The checks before the phase test hold in any phase; those after it concern a running game and
// would mean nothing on the title.
std::vector<std::string> frame_faults(const Program& p) {
  std::vector<std::string> faults;
  // Records "<who><what> <value>" when `holds` is false; nothing is built while all is well.
  auto expect = [&faults](bool holds, const char* who, const char* what, int value) {
    if (!holds) faults.push_back(std::string(who) + what + " " + std::to_string(value));
  };
  static constexpr const char* WHO[ACTOR_COUNT] = {"monster 0's ", "monster 1's ", "monster 2's ", "monster 3's ",
                                                   "the hero's "};
  const GameState& g = p.game;
  const ActorTable& a = p.actors;
  const platform::Machine& m = p.machine;

  expect(m.ega.out_of_page_accesses == 0, "", "accesses of display memory outside a page:",
         static_cast<int>(m.ega.out_of_page_accesses));
  expect(g.level >= 1, "", "level", g.level);
  expect(g.pill_flags >= 0 && g.pill_flags <= 15, "", "pill_flags", g.pill_flags);
  // The buffer is a ring of 16 two-byte entries with one kept free, so that full differs from
  // empty. That gives at most 15 keys and even pointers.
  expect(platform::keyboard_count(m.keyboard) <= 15, "", "keys in the keyboard buffer:", platform::keyboard_count(m.keyboard));
  for (uint16_t w : {m.keyboard.head, m.keyboard.tail})
    expect(w >= platform::KBD_BUFFER_START && w < platform::KBD_BUFFER_END && w % 2 == 0, "", "keyboard buffer pointer", w);
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    expect(a.shift[i] >= 0 && a.shift[i] <= 7, WHO[i], "shift", a.shift[i]);
    // The last byte its block touches, drawn or erased.
    const int last = static_cast<uint16_t>(a.pos[i]) + 15 * 40 + (a.shift[i] != 0 ? 2 : 1);
    // The block's last line starts 15 * 40 = 600 bytes after pos and is two bytes wide, or three
    // when shifted. Pos 7590 without a shift ends at 8191, the last byte of the page; with one it
    // reaches 8192 and fails. The cast turns a negative pos into a large number, so that fails
    // too.
    expect(last < platform::PAGE_BYTES, WHO[i], "block reaches past its page from pos", a.pos[i]);
  }
  if (p.phase != Phase::game) return faults;

  expect(g.drawing_page == PAGE_0 || g.drawing_page == PAGE_1, "", "drawing_page", g.drawing_page);
  expect(p.player_count >= 0 && p.player_count <= 2, "", "player count", p.player_count);
  expect(g.current_player == 0 || (g.current_player == 1 && p.player_count == 2), "", "current_player", g.current_player);
  // Each player has a background page of his own, so the dots of the waiting player stay as he
  // left them.
  expect(g.background_page == (g.current_player == 1 ? PAGE_3 : PAGE_2), "", "background_page", g.background_page);
  expect(g.lives >= 0 && g.lives <= MAX_LIVES, "", "lives", g.lives);
  expect(g.fruit_kind >= 1 && g.fruit_kind <= 8, "", "fruit_kind", g.fruit_kind);
  expect(g.fruit_timer >= 0 && g.fruit_timer <= FRUIT_LIFETIME, "", "fruit_timer", g.fruit_timer);
  expect(g.dots_left >= 0 && g.dots_left <= DOTS_PER_LEVEL, "", "dots_left", g.dots_left);
  // Compares the count the game keeps with the pixels standing in the page, which catches a dot
  // erased without being counted as well as one counted but still drawn.
  const int standing = dots_in_background_page(p);
  if (standing != g.dots_left)
    faults.push_back("dots_left " + std::to_string(g.dots_left) + " but " + std::to_string(standing) +
                     " dots and pills in the background page");
  for (int i = 0; i < ACTOR_COUNT; ++i) {
    expect(a.move_dir[i] >= DIR_UP && a.move_dir[i] <= DIR_NONE, WHO[i], "move_dir", a.move_dir[i]);
    expect(a.heading[i] >= DIR_UP && a.heading[i] <= DIR_LEFT, WHO[i], "heading", a.heading[i]);
    expect(i == HERO ? a.speed[i] == 1 : (a.speed[i] == 1 || a.speed[i] == 2), WHO[i], "speed", a.speed[i]);
    const int16_t mode = a.mode[i];
    expect(i == HERO || mode == MODE_CHASE || mode == MODE_ROAM || mode == MODE_FRIGHT || mode == MODE_EYES ||
               mode == MODE_PEN,
           WHO[i], "mode", mode);
    // Actors move along one axis at a time: a block between two columns must stand exactly on a
    // row.
    if (a.shift[i] != 0 && !row_aligned(a.pos[i]))
      faults.push_back(std::string(WHO[i]) + "pos " + std::to_string(a.pos[i]) + " with shift " +
                       std::to_string(a.shift[i]) + " is aligned neither way");
    const int last = static_cast<uint16_t>(a.pos[i]) + 15 * 40 + (a.shift[i] != 0 ? 2 : 1);
    // Stricter than the page test above, which also holds outside a game.
    expect(last <= LAST_BYTE_IN_PLAY, WHO[i], "block leaves the maze from pos", a.pos[i]);
  }
  return faults;
}

// Plays programs until the display periods are used up or the failure list is full. Equal options
// are meant to repeat the same run, which the digest lets one compare.
SoakResult run_soak(const SoakOptions& options) {
  SoakResult r;
  Rng rng{options.seed};
  const fs::path file = fs::path(options.directory) / "VORMIX.EXE";
  {
    // The inner block closes the stream, so that the file is written out before it is read back
    // below.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << fresh_program_file(10);
  }
  // The reference for the check after each program; only the last two bytes may differ from it.
  const std::string original = contents(file);
  const std::vector<Opening> openings = load_openings(options.openings, r.failures);
  // Openings that failed to load never passed through SoakHost::fail, so they are counted here.
  r.failure_count = r.failures.size();
  while (r.display_periods < options.display_periods && r.failures.size() < options.failures_kept) {
    // Every third program, the first among them, opens with a recorded game when there are any.
    const Opening* opening = !openings.empty() && r.programs % 3 == 0 ? &openings[rng.below(openings.size())] : nullptr;
    // The recorded game was played against its own high score. The word goes in before the file is
    // read, so that the first-flip check expects it.
    if (opening && opening->replay.high_score) put_word(file, *opening->replay.high_score);
    const std::string before = contents(file);
    const int16_t word_at_start = word_of(before);
    auto p = std::make_unique<Program>();
    Machine& m = p->machine;
    platform::machine_reset(m);
    attach_dos_directory(m.dos, options.directory);
    std::vector<std::string> args = dos_arguments(rng);
    // A stick at rest at the port when the program starts, or none.
    bool stick = rng.below(4) < (!args.empty() && args[0] == "jon" ? 3u : 2u);
    uint16_t seed = static_cast<uint16_t>(rng.below(65536));
    // The recording's arguments, seed and start replace the random ones, as its keys fit only the
    // game they were recorded in. The random values are drawn all the same.
    if (opening) {
      args = opening->replay.dos_args;
      stick = false;
      seed = opening->replay.seed;
      p->start_game = static_cast<int16_t>(opening->replay.start);
      ++r.opened_programs;
    }
    if (stick) {
      m.game_port.stick_x = static_cast<uint16_t>(rng.between(150, 550));
      m.game_port.stick_y = static_cast<uint16_t>(rng.between(150, 550));
    }
    if (stick && !args.empty() && args[0] == "jon") ++r.joystick_programs;
    // The end lies where the periods still left run out, so a program that does not end by itself
    // is stopped there.
    const uint64_t end = platform::retrace_start(options.display_periods - r.display_periods);
    platform::machine_queue_end(m, end);
    // Counted before the host is made, so failure texts number the programs from 1.
    ++r.programs;
    SoakHost host(*p, rng, r, options, r.programs, stick, word_at_start);
    if (opening) {
      for (const ReplayEvent& e : opening->events) {
        if (e.kind == platform::InputEvent::Kind::key)
          platform::machine_queue_key(m, e.stamp, e.key);
        else
          platform::machine_queue_stick(m, e.stamp, e.x, e.y);
      }
      // The soak's own input starts in the display period after the recording's last event; with
      // no events it starts at once.
      if (!opening->events.empty()) host.start_after(opening->events.back().stamp);
    }
    m.host = &host;
    run_program(*p, args, seed);
    // The host is destroyed before the program, so the machine must not be left pointing at it.
    m.host = nullptr;

    r.display_periods += platform::machine_retraces(m);
    r.keys_dropped += m.keyboard.dropped;
    // A machine that is not halted means the program ended by itself. Halted before the queued end
    // means a break; halted at that end, the program counts as neither.
    if (!m.halted) {
      ++r.title_quits;
    } else if (m.cycles < end) {
      ++r.breaks;
    }
    // The multiplication makes the order of the programs matter, not just the set of their final
    // states.
    r.digest = (r.digest ^ state_hash(*p)) * 0x100000001B3ull;

    const std::string after = contents(file);
    // The length is compared first because std::equal reads as many bytes of the new file as the
    // original has. The last two hold the high score and are checked on their own.
    if (after.size() != original.size() || !std::equal(original.begin(), original.end() - 2, after.begin()))
      host.fail("VORMIX.EXE changed before its last two bytes or in length");
    else if (word_of(after) != p->game.high_score)
      host.fail("VORMIX.EXE holds " + std::to_string(word_of(after)) + ", the high score was " +
                std::to_string(p->game.high_score));
    if (p->game.high_score < host.best_score_seen())
      host.fail("high score " + std::to_string(p->game.high_score) + " below the score " +
                std::to_string(host.best_score_seen()) + " reached");
    if (p->phase != Phase::ended) host.fail("the program did not end");
    if (platform::text_render(m.text, false).find(NOTICE) == std::string::npos) host.fail("no closing notice");
    // Overwritten by each program, so the last one's word remains.
    r.high_score = word_of(after);
  }
  return r;
}

std::string soak_summary(const SoakResult& r) {
  char text[1024];
  // Scores are held in tens, so "%d0" adds the last digit: 345 prints as 3450. The arguments must
  // keep the order and types of the format; text beyond the buffer would be cut off.
  std::snprintf(text, sizeof text,
                "%" PRIu64 " display periods, %" PRIu64 " frames checked, %" PRIu64 " programs (%" PRIu64
                " quit on the title, %" PRIu64 " by Ctrl+Break, %" PRIu64 " opened with a recorded game)\n"
                "frames: title %" PRIu64 ", demonstration %" PRIu64 ", one player %" PRIu64 ", two players %" PRIu64 "\n"
                "games: demonstration %" PRIu64 ", one player %" PRIu64 ", two players %" PRIu64 " (%" PRIu64
                " ended by a key); levels cleared %" PRIu64 ", lives lost %" PRIu64 ", turn changes %" PRIu64 "\n"
                "input: %" PRIu64 " keys (%" PRIu64 " lost to a full buffer), %" PRIu64 " stick movements, %" PRIu64
                " programs with \"jon\" and a stick\n"
                "best level %d, best score %d0, high score in VORMIX.EXE %d0, digest %016" PRIx64 "\n"
                "failures: %" PRIu64 "\n",
                r.display_periods, r.frames_checked, r.programs, r.title_quits, r.breaks, r.opened_programs, r.frames[SOAK_TITLE],
                r.frames[SOAK_DEMO], r.frames[SOAK_ONE_PLAYER], r.frames[SOAK_TWO_PLAYERS], r.games[0], r.games[1],
                r.games[2], r.games_cut_short, r.levels_cleared, r.lives_lost, r.turn_changes, r.keys_sent, r.keys_dropped, r.stick_moves,
                r.joystick_programs, r.best_level, r.best_score, r.high_score, r.digest, r.failure_count);
  // The failure texts vary in length and are added outside the fixed buffer. There may be fewer of
  // them than failure_count says.
  std::string out = text;
  for (const std::string& f : r.failures) out += "  " + f + "\n";
  return out;
}

}  // namespace vormix::frontend
