// A recorded session: what the program was started with, every input event with its stamp, and
// where the run ended with the state it ended in. Stored as versioned text, one item a line:
//
//   VORMIX-REPLAY 1
//   seed 4321
//   arg jon                  one line per DOS argument, the rest of the line verbatim
//   start title              or 0, 1, 2: the game started at once instead of the first title
//   high-score 10            the word in VORMIX.EXE at start-up, or "none" when there was none
//   stick-start 300 310      only when a stick was on the game port at power-on: its x and y counts
//   key 120 02 31            retrace, scan code and character in hex
//   stick 130 310 295        retrace, stick A's x and y counts
//   break 900                a Ctrl+Break
//   end 1500                 the end of the run was requested (closed window, --frames, signal)
//   check 300 0123456789abcdef   version 2: the state hash at the first step of virtual time at
//                            or after the start of display period 300, every CHECK_PERIOD periods
//   practice 5 3             version 3: a practice run, its one-player games starting at level 5
//                            with 3 men
//   rewind 1520 1100 37      version 3: in display period 1520 the player went back to period
//                            1100, where the first 37 input events of the run's record so far
//                            had been delivered (the others were left behind); the events and
//                            checks after this line are those of the run from there on
//   final 1500 0123456789abcdef
//
// Version 2 adds only the "check" lines, version 3 the "practice" and "rewind" lines: a replay is
// written in the lowest version that holds it, and all three are played.
// A stamp is the retrace number k (the event is due at retrace_start(k)); an event due between
// two retrace starts is written "k+c", c cycles after retrace_start(k). Blank lines and lines
// starting with '#' are ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/practice.h"
#include "platform/machine.h"

namespace vormix::frontend {

inline constexpr int REPLAY_VERSION = 3;
inline constexpr int REPLAY_VERSION_WITH_CHECKS = 2;
inline constexpr int REPLAY_VERSION_WITHOUT_CHECKS = 1;
// Display periods from one check to the next: 5 s.
inline constexpr uint64_t CHECK_PERIOD = 300;

struct ReplayCheck {
  uint64_t retrace = 0;
  uint64_t hash = 0;
  bool operator==(const ReplayCheck&) const = default;
};

// The longest run a replay holds: a week of display periods, longer than any sitting at the
// window. The recorder ends a recording there, and a replay claiming more is refused.
inline constexpr uint64_t REPLAY_MAX_RETRACE = uint64_t{7} * 24 * 60 * 60 * 60;

struct ReplayEvent {
  platform::InputEvent::Kind kind = platform::InputEvent::Kind::key;
  uint64_t stamp = 0;  // cycles
  platform::KeyStroke key{};
  uint16_t x = 0, y = 0;
  bool operator==(const ReplayEvent& o) const {
    return kind == o.kind && stamp == o.stamp && key.scan == o.key.scan && key.ch == o.key.ch && x == o.x &&
           y == o.y;
  }
};

// A return to an earlier moment of the run. The events and checks before it in the replay's lists
// were recorded before it; those from there on come from the moment it went back to.
struct ReplayRewind {
  uint64_t at = 0;  // the display period the run stood at
  uint64_t to = 0;  // the display period it went back to, before `at`
  size_t kept = 0;  // the events of the run's record (replay_history) delivered before that moment
  size_t events = 0;  // the replay's events recorded before the return
  size_t checks = 0;  // and its checks
  bool operator==(const ReplayRewind&) const = default;
};

struct Replay {
  uint16_t seed = 0;
  std::vector<std::string> dos_args;
  int start = -1;                     // -1 the title first, else the game started at once
  std::optional<int16_t> high_score;  // none: VORMIX.EXE was not there
  // Stick A's counts at power-on, before the joystick detection reads them; none: no stick.
  std::optional<std::pair<uint16_t, uint16_t>> start_stick;
  std::optional<PracticeStart> practice;  // none: not a practice run
  // In stamp order, and the checks in retrace order, from each rewind on.
  std::vector<ReplayEvent> events;
  std::vector<ReplayCheck> checks;    // each a multiple of CHECK_PERIOD
  std::vector<ReplayRewind> rewinds;  // in the order they were made
  uint64_t final_retrace = 0;
  uint64_t final_hash = 0;
  bool operator==(const Replay&) const = default;
};

// The run a replay with rewinds ended with, as one straight run: the events delivered on its way,
// and the checks taken on it, without the rewinds. Played, it ends in the same state.
Replay replay_history(const Replay& r);

// A state hash as the replay writes it: 16 hex digits.
std::string hash_text(uint64_t hash);

std::string format_replay(const Replay& r);
// Refuses anything but a whole, well-formed replay of version 1, 2 or 3; `error` then says what
// is wrong and on which line.
bool parse_replay(std::string_view text, Replay& r, std::string& error);

// A replay of many hours is a few MB: anything much longer is refused before it fills memory.
inline constexpr size_t REPLAY_MAX_BYTES = size_t{64} << 20;
inline constexpr size_t REPLAY_MAX_LINE = size_t{1} << 20;

struct ReplayParser;

// parse_replay on a text that comes in pieces of any size, each line parsed as soon as it is
// whole. Refuses, as soon as it gets there, a text over REPLAY_MAX_BYTES or a line over
// REPLAY_MAX_LINE.
class ReplayReader {
 public:
  ReplayReader(Replay& r, std::string& error);
  ~ReplayReader();
  ReplayReader(const ReplayReader&) = delete;
  ReplayReader& operator=(const ReplayReader&) = delete;
  bool feed(std::string_view bytes);  // false: refused, `error` says why
  bool finish();                      // the end of the text

 private:
  bool line(std::string_view text);
  bool fail_size();
  std::unique_ptr<ReplayParser> parser_;
  std::string partial_;  // the start of a line still to come
  size_t total_ = 0;
  bool failed_ = false;
};

// The same through a file, read as a stream, a regular file only; `error` starts with the
// file's name.
bool read_replay_file(const std::string& path, Replay& r, std::string& error);
bool write_replay_file(const std::string& path, const Replay& r, std::string& error);

}  // namespace vormix::frontend
