/*
 * Turns a recorded session into text and back. On reading, ReplayReader cuts the incoming bytes
 * into lines and ReplayParser stores each accepted item straight into the caller's Replay, so
 * after a refusal that Replay may hold part of the text. The first line must be the header,
 * because its version decides which items are allowed. Each rewind closes a stretch of the event
 * and check lists and keeps their sizes at that point; the writer uses those counts to put the
 * lines back in order, and replay_history uses them to work out which events and checks still
 * belong to the run.
 */
#include "common/replay.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "common/named_file.h"
#include "platform/padded_digits.h"

namespace vormix::frontend {
namespace {

using Kind = platform::InputEvent::Kind;

constexpr std::string_view MAGIC = "VORMIX-REPLAY";
constexpr uint64_t MAX_RETRACE = REPLAY_MAX_RETRACE;

// Splits a stamp into its display period and the cycles past that period's start, which are left
// out when they are 0. parse_stamp is the way back.
std::string stamp_text(uint64_t stamp) {
  const uint64_t k = platform::retraces_at(stamp);
  const uint64_t extra = stamp - platform::retrace_start(k);
  std::string text = std::to_string(k);
  if (extra != 0) text += "+" + std::to_string(extra);
  return text;
}

// The mask lets hex_byte pass a whole byte for its low digit.
char hex_digit(unsigned v) { return "0123456789abcdef"[v & 15]; }

std::string hex_byte(uint8_t b) { return {hex_digit(b >> 4u), hex_digit(b)}; }

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Decimal digits only, and the whole word must be used up, so "12x" and a number too big for 64
// bits are refused. A refused word may still have changed the value ("12x" leaves 12), which is
// why number reads into a local.
bool whole_number(std::string_view word, uint64_t& value) {
  if (word.empty() || word[0] == '+' || word[0] == '-') return false;
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
  return r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// A whole decimal word that fits in T; one reading for every width.
template <typename T>
bool number(std::string_view word, T& value) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  uint64_t v = 0;
  // Compared at 64 bits before narrowing, so 65536 is refused for a uint16_t instead of becoming
  // 0.
  if (!whole_number(word, v) || v > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
  value = static_cast<T>(v);
  return true;
}

// As std::from_chars in base 16 reads a whole word, in either letter case; by hand because that
// one carries a floating-point logarithm and its table into the page.
template <typename T>
bool hex_number(std::string_view word, T& value) {
  if (word.empty()) return false;
  T v = 0;
  for (const char c : word) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    // Tested before the shift, so no digit is pushed out at the top: for a uint8_t the limit is
    // 15, and a third digit after FF is refused. Leading zeros do no harm.
    if (digit < 0 || v > std::numeric_limits<T>::max() >> 4) return false;
    v = static_cast<T>(v << 4 | static_cast<T>(digit));
  }
  value = v;
  return true;
}

// Takes a leading minus, which number refuses, but no plus, since std::from_chars does not read
// one. The caller checks the range.
bool signed_number(std::string_view word, int& value) {
  const auto r = std::from_chars(word.data(), word.data() + word.size(), value);
  return !word.empty() && r.ec == std::errc() && r.ptr == word.data() + word.size();
}

// "k" or "k+c" with c inside display period k+1.
bool parse_stamp(std::string_view word, uint64_t& stamp) {
  // Without a plus this is npos, and the substr below then takes the whole word.
  const size_t plus = word.find('+');
  uint64_t k = 0;
  uint64_t extra = 0;
  if (!number(word.substr(0, plus), k) || k > MAX_RETRACE) return false;
  // The extra cycles must lie strictly inside the period. An extra of 0 or of a full period is
  // refused, so one moment cannot be written under two different periods.
  if (plus != std::string_view::npos &&
      (!number(word.substr(plus + 1), extra) || extra == 0 ||
       extra >= platform::retrace_start(k + 1) - platform::retrace_start(k)))
    return false;
  stamp = platform::retrace_start(k) + extra;
  return true;
}

}  // namespace

// The items of a replay, one line at a time.
struct ReplayParser {
  // Both references belong to the caller and must outlive the parser.
  Replay& r;
  std::string& error;
  int line_number = 0;
  bool seen_seed = false, seen_start = false, seen_high_score = false, seen_final = false;
  int version = 0;
  // Where the events and checks of the run since the last rewind begin in the lists, and the
  // period that run starts from.
  size_t stretch_events = 0, stretch_checks = 0;
  uint64_t stretch_start = 0;
  // The stamps of the run's record as it stands: the events delivered on the way to here.
  std::vector<uint64_t> history = {};

  // Null while the current stretch has no event, so that order is not checked across a rewind,
  // where stamps may go back. The pointer holds only until the next event is added.
  const ReplayEvent* last_event() const {
    return r.events.size() > stretch_events ? &r.events.back() : nullptr;
  }
  const ReplayCheck* last_check() const {
    return r.checks.size() > stretch_checks ? &r.checks.back() : nullptr;
  }

  // Returns false so that a caller can set the message and refuse in one statement.
  bool fail(const std::string& what) {
    error = "line " + std::to_string(line_number) + ": " + shown(what);
    return false;
  }

  // Said of a retrace number past what a replay may hold.
  static std::string beyond(std::string_view word) {
    // Empty unless the part before any plus reads as a number over the limit, so it can be added
    // to any complaint about a stamp.
    uint64_t k = 0;
    if (!number(word.substr(0, word.find('+')), k) || k <= MAX_RETRACE) return "";
    return ": a replay ends by retrace " + std::to_string(MAX_RETRACE) + " (a week of display periods)";
  }

  bool event(Kind kind, const std::vector<std::string_view>& w) {
    // The count includes the item's name: a key or stick has a stamp and two values, the others a
    // stamp alone.
    const size_t fields = kind == Kind::key || kind == Kind::stick ? 4 : 2;
    if (w.size() != fields) return fail("\"" + std::string(w[0]) + "\" takes " + std::to_string(fields - 1) +
                                        (fields == 2 ? " value" : " values"));
    ReplayEvent e;
    e.kind = kind;
    if (!parse_stamp(w[1], e.stamp)) return fail("bad stamp \"" + std::string(w[1]) + "\"" + beyond(w[1]));
    if (kind == Kind::key) {
      if (w[2].size() != 2 || w[3].size() != 2 || !hex_number(w[2], e.key.scan) || !hex_number(w[3], e.key.ch))
        return fail("a key is a scan code and a character, two hex digits each");
    } else if (kind == Kind::stick) {
      if (!number(w[2], e.x) || !number(w[3], e.y)) return fail("stick counts are 0..65535");
    }
    // Equal stamps pass, so several events may fall on the same cycle.
    if (last_event() != nullptr && e.stamp < last_event()->stamp) return fail("events out of order");
    if (platform::retraces_at(e.stamp) < stretch_start)
      return fail("an event before the display period the rewind went back to");
    // Just after a rewind the stretch is empty and last_event has nothing to compare with; the
    // history, cut down to the kept events, still gives the lower bound.
    if (!history.empty() && e.stamp < history.back()) return fail("an event before the last one the rewind kept");
    history.push_back(e.stamp);
    r.events.push_back(e);
    return true;
  }

  bool practice(const std::vector<std::string_view>& w) {
    if (version < 3) return fail("\"practice\" needs replay version 3");
    if (r.practice) return fail("a second \"practice\"");
    // Read into a local, so that r.practice is set only once both values are in range.
    PracticeStart p;
    if (w.size() != 3 || !number(w[1], p.level) || !number(w[2], p.lives) || !practice_start_valid(p))
      return fail("\"practice\" takes a level " + std::to_string(PRACTICE_LEVEL_MIN) + ".." +
                  std::to_string(PRACTICE_LEVEL_MAX) + " and the men " + std::to_string(PRACTICE_LIVES_MIN) + ".." +
                  std::to_string(PRACTICE_LIVES_MAX));
    r.practice = p;
    return true;
  }

  bool rewind(const std::vector<std::string_view>& w) {
    if (version < 3) return fail("\"rewind\" needs replay version 3");
    ReplayRewind b;
    // As the period gone back to must be below the one left, the limit on the latter bounds both.
    if (w.size() != 4 || !number(w[1], b.at) || !number(w[2], b.to) || !number(w[3], b.kept) || b.at > MAX_RETRACE ||
        b.to >= b.at)
      return fail("\"rewind\" takes the display period the run stood at, an earlier one it went back to and the "
                  "events delivered by then");
    // The kept count refers to the history, not to r.events, which also holds the events left
    // behind. After 5 events, a rewind keeping 2 and 3 more events, r.events has 8 entries but the
    // history 5, so the next rewind may keep 5 at most.
    if (b.kept > history.size()) return fail("a rewind keeping more events than the run had delivered");
    // The history is in stamp order, so the last kept event speaks for those before it.
    if (b.kept > 0 && platform::retraces_at(history[b.kept - 1]) > b.to)
      return fail("a rewind keeping an event after the display period it went back to");
    if (b.at < stretch_start) return fail("a rewind from before the display period the last one went back to");
    if (last_event() != nullptr && platform::retraces_at(last_event()->stamp) > b.at)
      return fail("an event after the display period of the rewind that follows it");
    if (last_check() != nullptr && last_check()->retrace > b.at)
      return fail("a check after the display period of the rewind that follows it");
    // A new stretch starts at these sizes. The events left behind stay in the list, as they are
    // part of the recording; only the history is shortened.
    b.events = stretch_events = r.events.size();
    b.checks = stretch_checks = r.checks.size();
    stretch_start = b.to;
    history.resize(b.kept);
    r.rewinds.push_back(b);
    return true;
  }

  bool item(std::string_view line) {
    const std::vector<std::string_view> w = words_of(line);
    // Comes before the test for "final", so blank lines and remarks may still follow it.
    if (w.empty() || w[0][0] == '#') return true;
    if (seen_final) return fail("nothing may follow \"final\"");
    const std::string_view name = w[0];
    if (name == "key") return event(Kind::key, w);
    if (name == "stick") return event(Kind::stick, w);
    if (name == "break") return event(Kind::brk, w);
    if (name == "end") return event(Kind::end, w);
    if (name == "check") {
      if (version < 2) return fail("\"check\" needs replay version 2");
      ReplayCheck c;
      // The hash's length is tested apart because hex_number also takes shorter words. Retrace 0
      // would pass as a multiple, so it is refused by itself.
      if (w.size() != 3 || !number(w[1], c.retrace) || c.retrace > MAX_RETRACE || c.retrace == 0 ||
          c.retrace % CHECK_PERIOD != 0 || w[2].size() != 16 || !hex_number(w[2], c.hash))
        return fail("\"check\" takes a retrace, a multiple of " + std::to_string(CHECK_PERIOD) +
                    ", and a 16-digit hex state hash");
      // Unlike events, two checks of one stretch may not share a period.
      if (last_check() != nullptr && c.retrace <= last_check()->retrace) return fail("checks out of order");
      // A check at the very period gone back to is allowed: it is taken again on the way on, and
      // replay_history drops the older one.
      if (c.retrace < stretch_start) return fail("a check before the display period the rewind went back to");
      r.checks.push_back(c);
      return true;
    }
    if (name == "practice") return practice(w);
    if (name == "rewind") return rewind(w);
    if (name == "arg") {
      // The argument is the rest of the line after one space, kept exactly.
      const size_t at = line.find("arg") + 3;
      // Only blanks can stand before the name, so the first match is the name itself. Exactly one
      // separator is skipped: a second space belongs to the argument, and a bare "arg" gives an
      // empty one.
      const std::string_view arg = at < line.size() ? line.substr(at + 1) : std::string_view{};
      // As the recorder refuses them: a carriage return at the end would not come back.
      for (const char c : arg)
        if (static_cast<unsigned char>(c) < 0x20) return fail("a DOS argument with control characters");
      r.dos_args.emplace_back(arg);
      return true;
    }
    if (name == "seed") {
      if (seen_seed) return fail("a second \"seed\"");
      seen_seed = true;
      if (w.size() != 2 || !number(w[1], r.seed)) return fail("the seed is 0..65535");
      return true;
    }
    if (name == "start") {
      // The flag serves only to refuse a second line. finish does not ask for this item, and
      // without it r.start stays -1, the title.
      if (seen_start) return fail("a second \"start\"");
      seen_start = true;
      if (w.size() == 2 && w[1] == "title") {
        r.start = -1;
        return true;
      }
      // number takes no minus sign, so the title's -1 can only be given by its word.
      if (w.size() != 2 || !number(w[1], r.start) || r.start > 2) return fail("start is \"title\", 0, 1 or 2");
      return true;
    }
    if (name == "high-score") {
      // A flag is needed here because an empty r.high_score is also what "none" stores; "practice"
      // and "stick-start" can go by their optional alone.
      if (seen_high_score) return fail("a second \"high-score\"");
      seen_high_score = true;
      if (w.size() == 2 && w[1] == "none") {
        r.high_score.reset();
        return true;
      }
      int value = 0;
      if (w.size() != 2 || !signed_number(w[1], value) || value < -32768 || value > 32767)
        return fail("the high score is a 16-bit word or \"none\"");
      r.high_score = static_cast<int16_t>(value);
      return true;
    }
    if (name == "stick-start") {
      if (r.start_stick) return fail("a second \"stick-start\"");
      uint16_t x = 0;
      uint16_t y = 0;
      if (w.size() != 3 || !number(w[1], x) || !number(w[2], y)) return fail("\"stick-start\" takes two counts 0..65535");
      r.start_stick = {x, y};
      return true;
    }
    if (name == "final") {
      seen_final = true;
      // Tried first, so that a number over the limit gets a message naming that limit instead of
      // the general one below.
      if (w.size() == 3 && number(w[1], r.final_retrace) && r.final_retrace > MAX_RETRACE)
        return fail("\"final\" at retrace " + std::string(w[1]) + beyond(w[1]));
      if (w.size() != 3 || !number(w[1], r.final_retrace) || w[2].size() != 16 || !hex_number(w[2], r.final_hash))
        return fail("\"final\" takes the last retrace and a 16-digit hex state hash");
      // Only the last stretch counts: events and checks that a rewind left behind may well lie
      // after the final retrace.
      if (last_event() != nullptr && platform::retraces_at(last_event()->stamp) > r.final_retrace)
        return fail("an event after the final retrace");
      if (last_check() != nullptr && last_check()->retrace > r.final_retrace)
        return fail("a check after the final retrace");
      // Needed for a last stretch without events or checks, which the two tests above let through.
      if (r.final_retrace < stretch_start) return fail("\"final\" before the display period the rewind went back to");
      return true;
    }
    return fail("unknown item \"" + std::string(name) + "\"");
  }

  bool header(std::string_view line) {
    const std::vector<std::string_view> w = words_of(line);
    if (w.size() != 2 || w[0] != MAGIC)
      return fail("not a replay (it should start \"VORMIX-REPLAY " + std::to_string(REPLAY_VERSION) + "\")");
    // The version stays in the parser, where the later items are tested against it.
    if (!number(w[1], version) || version < REPLAY_VERSION_WITHOUT_CHECKS || version > REPLAY_VERSION)
      return fail("replay version " + std::string(w[1]) + " is not supported (this program plays versions " +
                  std::to_string(REPLAY_VERSION_WITHOUT_CHECKS) + " to " + std::to_string(REPLAY_VERSION) + ")");
    return true;
  }
};

// Goes through the rewinds in order, adding what was recorded up to each and then cutting back to
// what it kept. With 5 events, a rewind keeping 2 and 3 more events, the result is events 1, 2, 6,
// 7 and 8.
Replay replay_history(const Replay& r) {
  Replay h = r;
  h.events.clear();
  h.checks.clear();
  h.rewinds.clear();
  size_t event = 0, check = 0;
  for (const ReplayRewind& b : r.rewinds) {
    for (; event < b.events && event < r.events.size(); ++event) h.events.push_back(r.events[event]);
    for (; check < b.checks && check < r.checks.size(); ++check) h.checks.push_back(r.checks[check]);
    // Without the min, a kept count larger than the list would fill it up with default events.
    h.events.resize(std::min(h.events.size(), b.kept));
    // The check at the period gone back to is taken again on the way on.
    std::erase_if(h.checks, [&](const ReplayCheck& c) { return c.retrace >= b.to; });
  }
  // What was recorded after the last rewind, or the whole list when there was none.
  h.events.insert(h.events.end(), r.events.begin() + static_cast<ptrdiff_t>(std::min(event, r.events.size())),
                  r.events.end());
  h.checks.insert(h.checks.end(), r.checks.begin() + static_cast<ptrdiff_t>(std::min(check, r.checks.size())),
                  r.checks.end());
  return h;
}

// The buffer has room for 16 digits and the closing zero that the conversion to a string relies
// on.
std::string hash_text(uint64_t hash) {
  char text[17];
  platform::write_hex16(text, hash);
  return text;
}

std::string format_replay(const Replay& r) {
  const int version = r.practice || !r.rewinds.empty() ? REPLAY_VERSION
                      : r.checks.empty()                ? REPLAY_VERSION_WITHOUT_CHECKS
                                                        : REPLAY_VERSION_WITH_CHECKS;
  std::string out = std::string(MAGIC) + " " + std::to_string(version) + "\n";
  out += "seed " + std::to_string(r.seed) + "\n";
  for (const std::string& arg : r.dos_args) out += "arg " + arg + "\n";
  out += "start " + (r.start < 0 ? std::string("title") : std::to_string(r.start)) + "\n";
  out += "high-score " + (r.high_score ? std::to_string(*r.high_score) : std::string("none")) + "\n";
  if (r.start_stick)
    out += "stick-start " + std::to_string(r.start_stick->first) + " " + std::to_string(r.start_stick->second) + "\n";
  if (r.practice) out += "practice " + std::to_string(r.practice->level) + " " + std::to_string(r.practice->lives) + "\n";
  // Each check before the first event past its period's start, and each rewind after the events
  // and checks recorded before it.
  auto check = r.checks.begin();
  // Both iterators only move forward and are shared by the two lambdas, so the calls below must
  // follow the order of the events.
  auto rewind = r.rewinds.begin();
  const auto checks_until = [&](uint64_t stamp, size_t end) {
    // The end keeps checks recorded after the next rewind from being written ahead of it. The
    // comparison is strict: an event stamped exactly at the start of period 300 is written before
    // the check of 300.
    for (; check < r.checks.begin() + static_cast<ptrdiff_t>(end) && platform::retrace_start(check->retrace) < stamp;
         ++check)
      out += "check " + std::to_string(check->retrace) + " " + hash_text(check->hash) + "\n";
  };
  // A rewind made after 5 events is written just before the event at index 5. Several may stand
  // there in a row when no event came between them.
  const auto rewinds_until = [&](size_t event) {
    for (; rewind != r.rewinds.end() && rewind->events <= event; ++rewind) {
      // No limit by stamp here: the checks the rewind counts must all stand above its line,
      // because the parser takes the counts from the lines it has read so far.
      checks_until(UINT64_MAX, std::min(rewind->checks, r.checks.size()));
      out += "rewind " + std::to_string(rewind->at) + " " + std::to_string(rewind->to) + " " +
             std::to_string(rewind->kept) + "\n";
    }
  };
  for (size_t i = 0; i < r.events.size(); ++i) {
    // Must come before the checks, whose limit is read from the rewind that is next after this
    // call.
    rewinds_until(i);
    const ReplayEvent& e = r.events[i];
    checks_until(e.stamp, rewind == r.rewinds.end() ? r.checks.size() : std::min(rewind->checks, r.checks.size()));
    const std::string stamp = stamp_text(e.stamp);
    switch (e.kind) {
      case Kind::key: out += "key " + stamp + " " + hex_byte(e.key.scan) + " " + hex_byte(e.key.ch) + "\n"; break;
      case Kind::stick: out += "stick " + stamp + " " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n"; break;
      case Kind::brk: out += "break " + stamp + "\n"; break;
      case Kind::end: out += "end " + stamp + "\n"; break;
    }
  }
  // Rewinds and checks recorded after the last event have no event to bring them out.
  rewinds_until(r.events.size());
  checks_until(UINT64_MAX, r.checks.size());
  out += "final " + std::to_string(r.final_retrace) + " " + hash_text(r.final_hash) + "\n";
  return out;
}

ReplayReader::ReplayReader(Replay& r, std::string& error)
    : parser_(std::make_unique<ReplayParser>(ReplayParser{r, error})) {
  // The parser holds a reference to the same Replay, so it too starts from the defaults, and
  // nothing of an earlier reading remains.
  r = Replay{};
}

// Defined here because the unique_ptr needs the complete ReplayParser to delete it, and the header
// only declares that type.
ReplayReader::~ReplayReader() = default;

// One carriage return at the end is dropped, so text with Windows line ends reads the same.
bool ReplayReader::line(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  // Counted before parsing, so that a message names the line being read; blank lines and remarks
  // count too.
  ++parser_->line_number;
  return parser_->line_number == 1 ? parser_->header(text) : parser_->item(text);
}

bool ReplayReader::feed(std::string_view bytes) {
  if (failed_) return false;
  // Written as a subtraction, which cannot wrap: total_ never passes the limit, as it grows only
  // after this test.
  if (bytes.size() > REPLAY_MAX_BYTES - total_) return fail_size();
  total_ += bytes.size();
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const size_t take = end == std::string_view::npos ? bytes.size() : end;
    // Tested before anything is appended, so partial_ stays within the limit even when no newline
    // ever comes.
    if (partial_.size() + take > REPLAY_MAX_LINE) {
      // line() is not reached for this one, so it is counted here for the message.
      ++parser_->line_number;
      failed_ = true;
      return parser_->fail("longer than 1 MiB: not a replay");
    }
    if (end == std::string_view::npos) {
      partial_.append(bytes);
      return true;
    }
    // A line that lies whole in this piece is parsed in place; otherwise its end is joined to the
    // start kept earlier, so "seed 4" and then "321" with a newline read as "seed 4321".
    const bool ok = partial_.empty() ? line(bytes.substr(0, end)) : line(partial_.append(bytes.substr(0, end)));
    partial_.clear();
    if (!ok) {
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(end + 1);
  }
  return true;
}

bool ReplayReader::fail_size() {
  failed_ = true;
  parser_->error = "longer than 64 MiB: not a replay";
  return false;
}

bool ReplayReader::finish() {
  // Keeps the message of the first refusal.
  if (failed_) return false;
  // The last line needs no newline; an empty text is a first line that is no header.
  if ((!partial_.empty() || parser_->line_number == 0) && !line(partial_)) return false;
  // The first item found missing is the one named, without a line number, as it is the text as a
  // whole that lacks it.
  const char* missing = !parser_->seen_seed         ? "no \"seed\""
                        : !parser_->seen_high_score ? "no \"high-score\""
                        : !parser_->seen_final      ? "no \"final\": the replay is cut short"
                                                    : nullptr;
  if (missing) parser_->error = missing;
  return missing == nullptr;
}

bool parse_replay(std::string_view text, Replay& r, std::string& error) {
  ReplayReader reader(r, error);
  return reader.feed(text) && reader.finish();
}

bool read_replay_file(const std::string& path, Replay& r, std::string& error) {
  FileId id;
  std::FILE* in = open_named_input(path, id, error);
  if (in == nullptr) return false;
  ReplayReader reader(r, error);
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, in);
    if (n == 0) break;
    ok = reader.feed({buffer, n});
    if (!ok) break;
  }
  // fread returns 0 both at the end and on an error, so the stream has to be asked which it was,
  // and before it is closed. After a refusal the reader's own message stands.
  const bool unread = ok && std::ferror(in) != 0;
  std::fclose(in);
  if (unread) {
    error = shown(path) + ": cannot read it";
    return false;
  }
  // finish runs only when the whole file was read and accepted, and the file's name is put before
  // whichever message was left.
  if (!ok || !reader.finish()) {
    error = shown(path) + ": " + error;
    return false;
  }
  return true;
}

bool write_replay_file(const std::string& path, const Replay& r, std::string& error) {
  NamedOutput out;
  // The text is built only once the output has been prepared; a failure of either step is returned
  // with its error.
  return prepare_output(out, path, error) && write_output(out, format_replay(r), error);
}

}  // namespace vormix::frontend
