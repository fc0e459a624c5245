// Replays: the text format, recording at the machine's input queue, playback, and the options.
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "common/dos_directory.h"
#include "headless/headless_host.h"
#include "common/replay.h"
#include "common/replay_run.h"
#include "common/run.h"
#include "state_hash.h"

namespace {
namespace fs = std::filesystem;
using namespace vormix;
using namespace vormix::frontend;
using Kind = platform::InputEvent::Kind;

// Scan code and character are separate bytes, so a key without a character can still be told by
// its scan code. The coordinates keep their defaults, which matters because the tests compare
// whole events.
ReplayEvent key_at(uint64_t stamp, uint8_t scan, uint8_t ch) {
  ReplayEvent e;
  e.kind = Kind::key;
  e.stamp = stamp;
  e.key = {scan, ch};
  return e;
}

// Builds the events that carry no key. The coordinates matter for a stick event; a break or an end
// leaves them at 0, so that it compares equal to what the parser gives back.
ReplayEvent other_at(Kind kind, uint64_t stamp, uint16_t x = 0, uint16_t y = 0) {
  ReplayEvent e;
  e.kind = kind;
  e.stamp = stamp;
  e.x = x;
  e.y = y;
  return e;
}

// The shared starting point of the format tests, chosen for its edges: the largest seed, a
// negative high score, an argument with a space in it, an empty argument, and a stick and a key in
// the same display period, whose order must survive. The break lies 7 cycles past its retrace
// start, so its stamp needs the "k+c" form. Several tests compare against its exact text, so a
// changed value here must be changed there too.
Replay sample() {
  Replay r;
  r.seed = 65535;
  r.dos_args = {"jon", "two words", ""};
  r.start = 2;
  r.high_score = -123;
  r.events = {key_at(platform::retrace_start(120), 0x02, '1'),
              other_at(Kind::stick, platform::retrace_start(130), 310, 65535),
              key_at(platform::retrace_start(130), 0x48, 0),
              other_at(Kind::brk, platform::retrace_start(400) + 7),
              other_at(Kind::end, platform::retrace_start(1500))};
  r.final_retrace = 1500;
  r.final_hash = 0x0123456789abcdefull;
  return r;
}

// Stamps are written as display periods, not cycles: retrace_start(120) becomes "120" and
// retrace_start(400) + 7 becomes "400+7". The two bytes of a key are hexadecimal, so '1' appears
// as 31, while stick counts are decimal. The hash is padded to 16 digits.
TEST(ReplayFormat, WritesOneReadableLinePerItem) {
  EXPECT_EQ(format_replay(sample()),
            "VORMIX-REPLAY 1\n"
            "seed 65535\n"
            "arg jon\n"
            "arg two words\n"
            "arg \n"
            "start 2\n"
            "high-score -123\n"
            "key 120 02 31\n"
            "stick 130 310 65535\n"
            "key 130 48 00\n"
            "break 400+7\n"
            "end 1500\n"
            "final 1500 0123456789abcdef\n");
}

TEST(ReplayFormat, ChecksMakeItVersion2EachBeforeTheEventsPastItsPeriod) {
  Replay r = sample();
  // Having checks is what raises the version from 1 to 2. The check of 300 goes after the key at
  // 130 and before the break at 400+7. The check of 1500 comes after the end event, because an
  // event at exactly 1500 is not past that period.
  r.checks = {{300, 0xaa}, {600, 0xbb}, {1500, 0xcc}};
  EXPECT_EQ(format_replay(r),
            "VORMIX-REPLAY 2\n"
            "seed 65535\n"
            "arg jon\n"
            "arg two words\n"
            "arg \n"
            "start 2\n"
            "high-score -123\n"
            "key 120 02 31\n"
            "stick 130 310 65535\n"
            "key 130 48 00\n"
            "check 300 00000000000000aa\n"
            "break 400+7\n"
            "check 600 00000000000000bb\n"
            "end 1500\n"
            "check 1500 00000000000000cc\n"
            "final 1500 0123456789abcdef\n");
  // The checks are kept apart from the events in memory but interleaved in the text, so reading
  // back must separate the two again without losing the order of either.
  Replay back;
  std::string error;
  ASSERT_TRUE(parse_replay(format_replay(r), back, error)) << error;
  EXPECT_EQ(back, r);
}

// A practice run that went back twice: the events and checks after each rewind begin again
// from the period it went back to.
TEST(ReplayFormat, PracticeAndRewindsMakeItVersion3) {
  // The events are in the order in which they were delivered, not in order of time: the key at 610
  // follows the one at 650 because a rewind to 600 lies between them. Times may step back at a
  // rewind and nowhere else.
  Replay r = sample();
  r.practice = PracticeStart{12, 5};
  r.events = {key_at(platform::retrace_start(120), 0x02, '1'), key_at(platform::retrace_start(650), 0x48, 0),
              key_at(platform::retrace_start(610), 0x50, 0), key_at(platform::retrace_start(900) + 3, 0x4b, 0),
              other_at(Kind::end, platform::retrace_start(1500))};
  r.checks = {{300, 0xaa}, {600, 0xbb}, {600, 0xcc}, {900, 0xdd}, {1200, 0xee}};
  // The first three numbers are the period left, the period gone back to and the count of events
  // kept; these are written out. The last two say how many events and checks the record held at
  // that moment. They are not in the text: the position of the rewind line gives them. So {700,
  // 600, 1, 2, 2} stands after two events and two checks, and is written "rewind 700 600 1".
  r.rewinds = {{700, 600, 1, 2, 2}, {1000, 880, 2, 3, 4}};
  const std::string text =
      "VORMIX-REPLAY 3\n"
      "seed 65535\n"
      "arg jon\n"
      "arg two words\n"
      "arg \n"
      "start 2\n"
      "high-score -123\n"
      "practice 12 5\n"
      "key 120 02 31\n"
      "check 300 00000000000000aa\n"
      "check 600 00000000000000bb\n"
      "key 650 48 00\n"
      "rewind 700 600 1\n"
      "check 600 00000000000000cc\n"
      "key 610 50 00\n"
      "check 900 00000000000000dd\n"
      "rewind 1000 880 2\n"
      "key 900+3 4b 00\n"
      "check 1200 00000000000000ee\n"
      "end 1500\n"
      "final 1500 0123456789abcdef\n";
  EXPECT_EQ(format_replay(r), text);
  Replay back;
  std::string error;
  ASSERT_TRUE(parse_replay(text, back, error)) << error;
  EXPECT_EQ(back, r);

  // Two rewinds in a row, and one at the very end.
  r.events.resize(2);
  // With two events and two checks left, the three rewinds below all stand at the same place in
  // the record, after both. Their order in the list is then the one thing that tells which came
  // first.
  r.checks.resize(2);
  r.rewinds = {{700, 600, 1, 2, 2}, {600, 500, 1, 2, 2}, {1400, 1300, 1, 2, 2}};
  ASSERT_TRUE(parse_replay(format_replay(r), back, error)) << error;
  EXPECT_EQ(back, r);
  EXPECT_NE(format_replay(r).find("rewind 700 600 1\nrewind 600 500 1\nrewind 1400 1300 1\nfinal"),
            std::string::npos);
}

// The straight run a practice run's rewinds leave: what each return kept of the record, then what
// came after it; of the checks, those before the period gone back to, then the later ones.
TEST(ReplayFormat, TheHistoryOfARunWithRewindsIsTheRunThatStayed) {
  // Traced through: a and b are delivered, the first rewind keeps one event and leaves a; c and d
  // follow, the second keeps two and leaves a and c; then e and the end are added. Of the checks,
  // 600/bb goes because 600 is not before the period returned to, 600/cc stays because 600 is
  // before 615, and 900/dd goes.
  Replay r = sample();
  r.practice = PracticeStart{3, 3};
  const ReplayEvent a = key_at(platform::retrace_start(120), 0x02, '1');
  const ReplayEvent b = key_at(platform::retrace_start(650), 0x48, 0);
  const ReplayEvent c = key_at(platform::retrace_start(610), 0x50, 0);
  const ReplayEvent d = key_at(platform::retrace_start(620), 0x4d, 0);
  const ReplayEvent e = key_at(platform::retrace_start(900) + 3, 0x4b, 0);
  const ReplayEvent end = other_at(Kind::end, platform::retrace_start(1500));
  r.events = {a, b, c, d, e, end};
  r.checks = {{300, 0xaa}, {600, 0xbb}, {600, 0xcc}, {900, 0xdd}, {900, 0xee}, {1200, 0xff}};
  // Back from 700 to 600 (a stays, b goes), then from 1000 to 615 (c stays, d goes).
  r.rewinds = {{700, 600, 1, 2, 2}, {1000, 615, 2, 4, 4}};
  const Replay h = replay_history(r);
  EXPECT_EQ(h.events, (std::vector<ReplayEvent>{a, c, e, end}));
  EXPECT_EQ(h.checks, (std::vector<ReplayCheck>{{300, 0xaa}, {600, 0xcc}, {900, 0xee}, {1200, 0xff}}));
  EXPECT_TRUE(h.rewinds.empty());
  EXPECT_EQ(h.practice, r.practice);
  EXPECT_EQ(h.final_hash, r.final_hash);
  // The text of the history is a version 3 replay without rewind lines.
  Replay back;
  std::string error;
  // The replay with its rewinds is written and read back first, and its history taken afterwards.
  // This shows that the positions worked out from the text are good enough to rebuild the same
  // straight run.
  ASSERT_TRUE(parse_replay(format_replay(r), back, error)) << error;
  EXPECT_EQ(replay_history(back), h);
  EXPECT_EQ(format_replay(h).find("rewind"), std::string::npos);
}

// The same output replay is used for the three reads. The second read leaves a start stick,
// arguments and events in it, and the third text has none of these, so the last comparison also
// shows that reading replaces old contents and does not add to them.
TEST(ReplayFormat, ReadsBackWhatItWrites) {
  Replay in = sample();
  std::string error;
  Replay out;
  ASSERT_TRUE(parse_replay(format_replay(in), out, error)) << error;
  EXPECT_EQ(out, in);

  // The start stick is optional and has a line of its own right after the high score, ahead of the
  // events, since it describes the machine before the run begins.
  in.start_stick = std::pair<uint16_t, uint16_t>{300, 310};
  ASSERT_TRUE(parse_replay(format_replay(in), out, error)) << error;
  EXPECT_EQ(out, in);
  EXPECT_NE(format_replay(in).find("high-score -123\nstick-start 300 310\n"), std::string::npos);
  in.start_stick.reset();

  // The absent values have words of their own in the text: a start of -1 is written "title" and a
  // missing high score "none". The high-score line is still required, so a file that lacks it is
  // refused and not taken for one without a score.
  in.start = -1;
  in.high_score.reset();
  in.dos_args.clear();
  in.events.clear();
  ASSERT_TRUE(parse_replay(format_replay(in), out, error)) << error;
  EXPECT_EQ(out, in);
  EXPECT_NE(format_replay(in).find("start title\nhigh-score none\n"), std::string::npos);
}

TEST(ReplayFormat, StampsBetweenRetraceStartsKeepEveryCycle) {
  // Display periods are 19,886 or 19,887 cycles long: the last cycle of one is still "k+c".
  for (uint64_t k : {0ull, 1ull, 2ull, 59ull, 123456ull}) {
    // The last cycle before the next retrace start has the largest offset a stamp can carry.
    // Period 0 is 19,886 cycles long, so its last stamp is "0+19885"; "0+19886" belongs to period
    // 1 and is refused as a bad stamp in the refusal cases below. A fixed length for every period
    // would fail for some of these values.
    const uint64_t last = platform::retrace_start(k + 1) - 1;
    Replay r = sample();
    r.events = {key_at(platform::retrace_start(k) + 1, 1, 1), key_at(last, 2, 2)};
    // The final retrace has to be at or after the last event, or the reader refuses the file; the
    // period after k is the earliest that fits both keys.
    r.final_retrace = k + 1;
    Replay back;
    std::string error;
    ASSERT_TRUE(parse_replay(format_replay(r), back, error)) << error;
    EXPECT_EQ(back.events, r.events) << "k=" << k;
  }
}

TEST(ReplayFormat, IgnoresCommentsBlankLinesAndCarriageReturns) {
  // Besides the line endings this covers leading blanks, repeated blanks and a tab between values.
  // There is no start line, and the start then reads as -1, the same as "start title".
  const std::string text =
      "VORMIX-REPLAY 1\r\n"
      "# a one-player game\r\n"
      "\r\n"
      "seed 7\r\n"
      "high-score 10\r\n"
      "  key   5\t1c 0d\r\n"
      "final 9 00000000000000ff\r\n";
  Replay r;
  std::string error;
  ASSERT_TRUE(parse_replay(text, r, error)) << error;
  EXPECT_EQ(r.seed, 7);
  EXPECT_EQ(r.start, -1);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], key_at(platform::retrace_start(5), 0x1c, 0x0d));
  EXPECT_EQ(r.final_hash, 0xffu);
}

struct Refusal {
  const char* what;
  std::string text;
  std::string error;
};

const std::string HEAD = "VORMIX-REPLAY 1\nseed 1\nhigh-score 10\n";
const std::string FINAL = "final 100 0000000000000001\n";
const std::string V2 = "VORMIX-REPLAY 2\nseed 1\nhigh-score 10\n";
const std::string V3 = "VORMIX-REPLAY 3\nseed 1\nhigh-score 10\n";

// Most faults are reported at the line where they are read, so those cases need no "final". A
// missing seed or high score can be known only when the file is complete, so those cases carry one
// and their errors have no line number. An event or a check after the final retrace is reported at
// the "final" line, which is where that retrace first becomes known.
TEST(ReplayFormat, RefusesAnythingButAWholeReplayOfItsVersion) {
  const Refusal cases[] = {
      {"empty file", "", "line 1: not a replay"},
      {"other file", "\x89PNG\r\n", "line 1: not a replay"},
      {"other version", "VORMIX-REPLAY 4\nseed 1\n", "line 1: replay version 4 is not supported"},
      {"version 0", "VORMIX-REPLAY 0\nseed 1\n", "line 1: replay version 0 is not supported"},
      {"check in version 1", HEAD + "check 300 0000000000000001\n", "line 4: \"check\" needs replay version 2"},
      {"check off its period", V2 + "check 301 0000000000000001\n", "line 4: \"check\" takes a retrace, a multiple of 300"},
      {"check at 0", V2 + "check 0 0000000000000001\n", "line 4: \"check\" takes a retrace"},
      {"check short hash", V2 + "check 300 01\n", "line 4: \"check\" takes"},
      {"checks out of order", V2 + "check 600 0000000000000001\ncheck 300 0000000000000001\n",
       "line 5: checks out of order"},
      {"check after the end", V2 + "check 300 0000000000000001\n" + FINAL, "line 5: a check after the final retrace"},
      {"cut short", HEAD + "key 5 1c 0d\n", "no \"final\": the replay is cut short"},
      {"no seed", "VORMIX-REPLAY 1\nhigh-score 10\n" + FINAL, "no \"seed\""},
      {"no high score", "VORMIX-REPLAY 1\nseed 1\n" + FINAL, "no \"high-score\""},
      {"two seeds", HEAD + "seed 2\n" + FINAL, "line 4: a second \"seed\""},
      {"seed too big", "VORMIX-REPLAY 1\nseed 65536\n", "line 2: the seed is 0..65535"},
      {"high score too big", "VORMIX-REPLAY 1\nhigh-score 32768\n", "line 2: the high score"},
      {"bad start", HEAD + "start 3\n", "line 4: start is"},
      {"unknown item", HEAD + "mouse 5 1 1\n", "line 4: unknown item \"mouse\""},
      {"two start sticks", HEAD + "stick-start 1 2\nstick-start 1 2\n" + FINAL, "line 5: a second \"stick-start\""},
      {"start stick out of range", HEAD + "stick-start 1 65536\n", "line 4: \"stick-start\" takes two counts"},
      {"key in decimal", HEAD + "key 5 28 13x\n", "line 4: a key is a scan code and a character"},
      {"key one digit", HEAD + "key 5 1 d\n", "line 4: a key is"},
      {"key too short", HEAD + "key 5 1c\n", "line 4: \"key\" takes 3 values"},
      {"end with extra", HEAD + "end 5 6\n", "line 4: \"end\" takes 1 value"},
      {"negative stamp", HEAD + "key -5 1c 0d\n", "line 4: bad stamp \"-5\""},
      {"stamp +0", HEAD + "key 5+0 1c 0d\n", "line 4: bad stamp"},
      {"stamp past its period", HEAD + "key 0+19886 1c 0d\n", "line 4: bad stamp"},
      {"stick too big", HEAD + "stick 5 65536 1\n", "line 4: stick counts"},
      {"out of order", HEAD + "key 6 1c 0d\nkey 5 1c 0d\n", "line 5: events out of order"},
      {"event after the end", HEAD + "key 101 1c 0d\n" + FINAL, "line 5: an event after the final retrace"},
      {"short hash", HEAD + "final 100 01\n", "line 4: \"final\" takes"},
      {"after final", HEAD + FINAL + "key 5 1c 0d\n", "line 5: nothing may follow \"final\""},
      {"practice in version 2", V2 + "practice 1 3\n", "line 4: \"practice\" needs replay version 3"},
      {"rewind in version 2", V2 + "rewind 5 4 0\n", "line 4: \"rewind\" needs replay version 3"},
      {"practice at level 0", V3 + "practice 0 3\n", "line 4: \"practice\" takes a level 1..255 and the men 1..7"},
      {"practice at level 256", V3 + "practice 256 3\n", "line 4: \"practice\" takes"},
      {"practice with 8 men", V3 + "practice 1 8\n", "line 4: \"practice\" takes"},
      {"practice with no men", V3 + "practice 1\n", "line 4: \"practice\" takes"},
      {"two practice lines", V3 + "practice 1 3\npractice 1 3\n", "line 5: a second \"practice\""},
      {"rewind forward", V3 + "rewind 5 6 0\n", "line 4: \"rewind\" takes the display period"},
      {"rewind to itself", V3 + "rewind 5 5 0\n", "line 4: \"rewind\" takes"},
      {"rewind without its events", V3 + "rewind 5 4\n", "line 4: \"rewind\" takes"},
      {"rewind keeping too many", V3 + "key 3 1c 0d\nrewind 5 4 2\n",
       "line 5: a rewind keeping more events than the run had delivered"},
      {"rewind keeping the future", V3 + "key 5 1c 0d\nrewind 6 4 1\n",
       "line 5: a rewind keeping an event after the display period it went back to"},
      {"rewind before its events", V3 + "key 9 1c 0d\nrewind 8 2 0\n",
       "line 5: an event after the display period of the rewind"},
      {"rewind before its checks", V3 + "check 300 0000000000000001\nrewind 299 2 0\n",
       "line 5: a check after the display period of the rewind"},
      {"rewind from before the last one's return", V3 + "rewind 50 40 0\nrewind 39 2 0\n",
       "line 5: a rewind from before the display period the last one went back to"},
      {"event before the return", V3 + "rewind 50 40 0\nkey 39 1c 0d\n", "line 5: an event before the display period"},
      {"event before the last kept", V3 + "key 40+9 1c 0d\nrewind 50 40 1\nkey 40+8 1c 0d\n",
       "line 6: an event before the last one the rewind kept"},
      {"check before the return", V3 + "rewind 650 610 0\ncheck 600 0000000000000001\n",
       "line 5: a check before the display period"},
      {"events out of order after a rewind", V3 + "rewind 50 40 0\nkey 45 1c 0d\nkey 44 1c 0d\n",
       "line 6: events out of order"},
      {"final before the return", V3 + "rewind 150 120 0\n" + FINAL, "line 5: \"final\" before the display period"},
      {"event after the end after a rewind", V3 + "rewind 150 90 0\nkey 101 1c 0d\n" + FINAL,
       "line 6: an event after the final retrace"},
  };
  for (const Refusal& c : cases) {
    Replay r;
    std::string error;
    EXPECT_FALSE(parse_replay(c.text, r, error)) << c.what;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix: an error with the right words but the wrong line number does not pass.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

TEST(ReplayFormat, FileErrorsNameTheFile) {
  const vormix::testing::ScratchDir scratch("replay-format");
  const fs::path path = scratch / "r.vrp";
  Replay r;
  std::string error;
  EXPECT_FALSE(read_replay_file(path.string(), r, error));
  EXPECT_EQ(error, path.string() + ": No such file or directory");
  // The stream is a temporary and closes at the end of this statement, so the text is on disk
  // before the next line reads it.
  std::ofstream(path) << "VORMIX-REPLAY 9\n";
  EXPECT_FALSE(read_replay_file(path.string(), r, error));
  EXPECT_EQ(error.rfind(path.string() + ": line 1: replay version 9", 0), 0u) << error;
  // Writing over the refused file shows that the old contents are replaced, and the read after it
  // uses the same replay and error text as the two failed reads.
  ASSERT_TRUE(write_replay_file(path.string(), sample(), error)) << error;
  ASSERT_TRUE(read_replay_file(path.string(), r, error)) << error;
  EXPECT_EQ(r, sample());
  fs::remove(path);
}

}  // namespace

namespace {

// A window's event pump: keys "arrive" while the machine waits and are stamped at the next
// retrace start, as the desktop host does.
struct PumpHost final : platform::Host {
  // The arrivals must be sorted by cycle, because the loop stops at the first one that is still in
  // the future. The index moves on past each key it has queued, so none is queued twice.
  std::vector<std::pair<uint64_t, platform::KeyStroke>> arrivals;  // (arrival cycle, key)
  size_t next = 0;
  void before_advance(platform::Machine& m, uint64_t) override {
    while (next < arrivals.size() && arrivals[next].first <= m.cycles) {
      platform::machine_queue_key(m, platform::retrace_start(platform::machine_retraces(m) + 1), arrivals[next].second);
      ++next;
    }
  }
};

// Used where input comes from elsewhere: queued beforehand, taken from a replay, or given by the
// options. A run under this host needs one of those, or an end of its own, to finish.
struct NullHost final : platform::Host {
  void before_advance(platform::Machine&, uint64_t) override {}
};

// Where each of `n` idle waits returns, and how many keys were waiting then.
std::vector<std::pair<uint64_t, int>> idle_trace(platform::Machine& m, int n) {
  // Nothing here takes keys out of the keyboard buffer, so the count can show at which wait each
  // key came in. Together with the cycle at which the wait returned, that is enough to notice a
  // key that came one wait early or late.
  std::vector<std::pair<uint64_t, int>> trace;
  for (int i = 0; i < n; ++i) {
    platform::machine_idle(m);
    trace.emplace_back(m.cycles, platform::keyboard_count(m.keyboard));
  }
  return trace;
}

TEST(ReplayRecorder, InputQueuedDuringAnIdleWaitPlaysBackAtTheSameMoments) {
  auto live = std::make_unique<platform::Machine>();
  platform::machine_reset(*live);
  PumpHost pump;
  // Two of the keys arrive one cycle apart, and the last one comes long after the others, so there
  // are waits with no new key between them.
  for (uint64_t c : {1000ull, 70000ull, 70001ull, 300000ull}) pump.arrivals.push_back({c, {0x1E, 'a'}});
  ReplayRecorder recorder;
  // The recording host stands between the machine and the pump: it passes the calls on and notes
  // what the pump puts into the queue. The machine must be given this host and not the pump, or
  // nothing would be recorded.
  RecordingHost host(pump, recorder);
  live->host = &host;
  const auto live_trace = idle_trace(*live, 12);
  // This also proves that the twelve waits went past cycle 300000, since the pump queues a key
  // only once the machine's clock has reached its arrival.
  ASSERT_EQ(recorder.replay.events.size(), 4u);

  auto again = std::make_unique<platform::Machine>();
  platform::machine_reset(*again);
  NullHost null;
  again->host = &null;
  // Here the whole input is queued before the first wait, while in the live run each key came in
  // during one. Equal traces mean that the stamp alone decides when a key takes effect, which is
  // what playback rests on.
  for (const ReplayEvent& e : recorder.replay.events) platform::machine_queue_key(*again, e.stamp, e.key);
  EXPECT_EQ(idle_trace(*again, 12), live_trace);
}

}  // namespace

namespace {

// A DOS directory with a VORMIX.EXE, removed afterwards.
class ReplayRun_ : public ::testing::Test {
 protected:
  void SetUp() override {
    put_program_file(10);
  }
  // Opening the file for writing empties it, so a test can call this again to give the player
  // another high score. Binary mode keeps the bytes as they are.
  void put_program_file(int16_t score) {
    std::ofstream(dir / "VORMIX.EXE", std::ios::binary) << fresh_program_file(score);
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  // A whole run, as the program runs it, with `host` feeding input; returns the exit status.
  // `power_on`, when given, sets the machine up as a frontend does before the run starts.
  int run(const Options& options, platform::Host& host, uint64_t* hash = nullptr, std::string* error = nullptr,
          const std::function<void(platform::Machine&)>& power_on = {}) {
    // The hooks are those of the desktop program with the outer parts replaced: the test's host
    // stands in for the window, the closing text is dropped and messages go to the caller. The
    // path from options to exit status is therefore the one the program uses.
    frontend::Run r;
    r.options = options;
    RunHooks hooks = desktop_hooks();
    hooks.signals_stop = false;
    hooks.open = [&](frontend::Run& opened, int&) -> platform::Host* {
      if (power_on) power_on(opened.session.program->machine);
      return &host;
    };
    // The state must be hashed here, while the finished run still has its program. If the run is
    // refused before it starts, the caller's hash keeps its old value.
    hooks.ran = [&](frontend::Run& done, double) {
      if (hash) *hash = state_hash(*done.session.program);
    };
    hooks.final_text = [](const Session&) {};
    // A later message replaces an earlier one, and a run that says nothing leaves the caller's
    // text untouched. Tests that expect silence must clear it first.
    hooks.tell = [&](const std::string& line) {
      if (error) *error = line;
    };
    return frontend::run(r, hooks);
  }

  // A headless recording into `name` of the DOS directory.
  Options recording(uint16_t seed, const char* name) const {
    // No length is set here. The caller must add a frame limit, a quitting key or a host that ends
    // the run, unless the run stops by itself.
    Options o;
    o.dir = dir.string();
    o.seed = seed;
    o.record = path(name);
    return o;
  }
  // Runs it headless and reads the replay back.
  Replay record_headless(const Options& options) {
    // These checks are EXPECT and not ASSERT because the method returns a value, and a fatal
    // assertion can be used only in a function returning void. After a failure the caller gets
    // whatever was read, perhaps an empty replay.
    NullHost headless;
    EXPECT_EQ(run(options, headless), 0);
    Replay r;
    std::string error;
    EXPECT_TRUE(read_replay_file(options.record, r, error)) << error;
    return r;
  }
  // Plays a replay headless: the exit status replay_finish gives, with its line in `error`.
  int play_headless(const std::string& replay, std::string& error) {
    // Only the replay is named: seed, arguments, start and high score must come from the file, and
    // the program refuses options that would compete with it.
    Options o;
    o.play = replay;
    NullHost headless;
    return run(o, headless, nullptr, &error);
  }

  // The order of these two members matters: the directory path is copied from the scratch
  // directory, so that one has to be constructed first.
  const vormix::testing::ScratchDir scratch{"replay-run"};
  const fs::path dir = scratch.path;
};

// Keys and the end of the run arrive while the machine runs, as from a window.
struct WindowHost final : platform::Host {
  // The list must be sorted by cycle, as the loop stops at the first arrival that is not yet due.
  // A key is stamped at the next retrace start, but closing the window is stamped with the
  // machine's present cycle, so a run can end in the middle of a display period.
  struct Arrival {
    uint64_t cycle;
    std::optional<platform::KeyStroke> key;  // none: the window is closed
  };
  std::vector<Arrival> arrivals;
  size_t next = 0;
  void before_advance(platform::Machine& m, uint64_t) override {
    for (; next < arrivals.size() && arrivals[next].cycle <= m.cycles; ++next) {
      if (arrivals[next].key)
        platform::machine_queue_key(m, platform::retrace_start(platform::machine_retraces(m) + 1), *arrivals[next].key);
      else
        platform::machine_queue_end(m, m.cycles);
    }
  }
};

// The arrow keys have character 0 and are known by their scan code alone.
const platform::KeyStroke KEY_1{0x02, '1'}, KEY_Q{0x10, 'q'}, UP{0x48, 0}, LEFT{0x4B, 0}, DOWN{0x50, 0};

// The window is closed between two retraces, and at the very start of one, after that instant's
// frame has run: both end the playback where they ended the recorded run.
TEST_F(ReplayRun_, AWindowSessionPlaysBackHeadlessToTheSameState) {
  // The keys arrive 5000 cycles into their periods, away from any retrace start, so the live run
  // has to round them up to the next one. The close is tried once in the middle of period 900 and
  // once with its arrival at the very start of it.
  for (const uint64_t close_offset : {5000ull, 0ull}) {
    SCOPED_TRACE(close_offset);
    WindowHost window;
    const auto at = [](uint64_t retrace) { return platform::retrace_start(retrace) + 5000; };
    window.arrivals = {{at(100), KEY_1},  {at(400), UP},   {at(470), LEFT},
                       {at(520), DOWN},   {at(650), LEFT}, {platform::retrace_start(900) + close_offset, std::nullopt}};
    Options record = recording(4321, "game.vrp");
    record.dos_args = {"joff"};
    uint64_t live = 0;
    ASSERT_EQ(run(record, window, &live), 0);

    Replay r;
    std::string error;
    ASSERT_TRUE(read_replay_file(record.record, r, error)) << error;
    EXPECT_EQ(r.seed, 4321);
    EXPECT_EQ(r.dos_args, std::vector<std::string>{"joff"});
    EXPECT_EQ(r.high_score, 10);
    // Five keys and the closing of the window, with nothing lost and nothing added by the
    // recorder.
    ASSERT_EQ(r.events.size(), 6u);
    EXPECT_EQ(r.events[0].key.ch, '1');
    EXPECT_EQ(r.events.back().kind, Kind::end);
    EXPECT_NE(r.events.back().stamp, platform::retrace_start(r.final_retrace)) << "between two retrace starts";
    // The hash in the file was taken by the recorder and the other by the test's own hook. Their
    // agreement shows that both saw the same final state, before playback comes into it.
    EXPECT_EQ(r.final_hash, live);

    Options play;
    play.play = record.record;
    NullHost headless;
    uint64_t again = 0;
    EXPECT_EQ(run(play, headless, &again, &error), 0) << error;
    EXPECT_EQ(again, live) << "headless, the state the window run ended in";
  }
}

// A controller plugged in before the start: the joystick detection at power-on reads its counts,
// which no queued event could reach, so the replay carries them.
TEST_F(ReplayRun_, AStickPresentAtPowerOnIsRecordedAndPlayedBack) {
  WindowHost window;
  window.arrivals = {{platform::retrace_start(100) + 5000, KEY_1}, {platform::retrace_start(700), std::nullopt}};
  const Options record = recording(77, "stick.vrp");
  uint64_t live = 0;
  // This runs when the machine exists but the program has not started. Setting the counts later,
  // from the host, would be too late for the detection.
  const auto wire = [](platform::Machine& m) {
    m.game_port.stick_x = 300;
    m.game_port.stick_y = 310;
  };
  ASSERT_EQ(run(record, window, &live, nullptr, wire), 0);
  Replay r;
  std::string error;
  ASSERT_TRUE(read_replay_file(record.record, r, error)) << error;
  ASSERT_TRUE(r.start_stick.has_value());
  EXPECT_EQ(*r.start_stick, (std::pair<uint16_t, uint16_t>{300, 310}));
  EXPECT_EQ(play_headless(record.record, error), 0) << error;

  // Without a stick nothing is written, and the file reads as before.
  Options plain = recording(77, "plain.vrp");
  // This run has no input at all, so the frame limit is what ends it.
  plain.frames = 300;
  const Replay without = record_headless(plain);
  EXPECT_FALSE(without.start_stick.has_value());
  std::ifstream in(plain.record);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find("stick-start"), std::string::npos);
}

TEST_F(ReplayRun_, ARunThatQuitsByItselfEndsAtItsOwnEnd) {
  // The frame limit is a safety net far beyond the expected end. Reaching it would add an end
  // event to the record, so a single event, the key, shows that the program quit first.
  Options o = recording(3, "quit.vrp");
  o.keys = {{200, KEY_Q}};
  o.frames = 100000;
  const Replay r = record_headless(o);
  ASSERT_EQ(r.events.size(), 1u) << "the --frames end never came";
  EXPECT_LT(r.final_retrace, 1000u);
  std::string error;
  EXPECT_EQ(play_headless(o.record, error), 0) << error;
}

TEST_F(ReplayRun_, PlaybackStartsFromTheRecordedHighScoreAndLeavesThePlayersFileAlone) {
  put_program_file(777);
  Options o = recording(3, "hs.vrp");
  o.start = 1;
  o.frames = 300;
  const Replay r = record_headless(o);
  EXPECT_EQ(r.high_score, 777);
  EXPECT_EQ(r.start, 1);

  // The player's file now differs from the one at recording time. A playback that took its high
  // score from here would begin with 20 instead of 777, and one that saved its result would change
  // the bytes compared below.
  put_program_file(20);
  std::string error;
  EXPECT_EQ(play_headless(o.record, error), 0) << error;
  std::ifstream in(dir / "VORMIX.EXE", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fresh_program_file(20));
}

TEST_F(ReplayRun_, AMissingProgramFileIsRecordedAndPlayedBackAsMissing) {
  fs::remove(dir / "VORMIX.EXE");
  const Options o = recording(3, "none.vrp");
  // The run itself ends with status 1: the DOS directory it was given holds no VORMIX.EXE.
  NullHost headless;
  // No frame limit is set, so the run has to end by itself. The replay is still written despite
  // the failing status, and playing it gives 0: the status of a playback tells whether it matched,
  // not how the recorded run ended.
  EXPECT_EQ(run(o, headless), 1);
  Replay r;
  std::string error;
  ASSERT_TRUE(read_replay_file(o.record, r, error)) << error;
  EXPECT_FALSE(r.high_score);
  // Its replay plays on a drive of its own, holding no VORMIX.EXE either, and ends as recorded.
  EXPECT_EQ(play_headless(o.record, error), 0) << error;
}

TEST_F(ReplayRun_, AReplayThatEndsInAnotherStateFailsWithStatusThree) {
  Options o = recording(8, "a.vrp");
  o.frames = 500;
  const Replay r = record_headless(o);
  // Two ways to differ: another seed makes the run itself take another course, while one changed
  // bit in the hash leaves the run alone and alters what it is compared with. Both must give the
  // same status and a message of a single line.
  for (const bool other_seed : {false, true}) {
    Replay changed = r;
    if (other_seed)
      changed.seed = 9;
    else
      changed.final_hash ^= 1;
    std::string error;
    ASSERT_TRUE(write_replay_file(path("b.vrp"), changed, error));
    EXPECT_EQ(play_headless(path("b.vrp"), error), 3) << other_seed;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("does not match"), std::string::npos) << error;
  }
}

// A player who ends the run at a display period, as a closed window does.
struct StoppingHost final : platform::Host {
  // The session has to be set before the machine first advances, which the open hook sees to. The
  // largest cycle count as default means that the player never stops the run.
  Session* session = nullptr;
  uint64_t at_cycles = UINT64_MAX;
  void before_advance(platform::Machine& m, uint64_t) override {
    // The stopped flag keeps a second end from being queued on later calls. It is also what marks
    // the run as the player's choice, which gives status 4 even where the final state would not
    // have matched.
    if (session->stopped || m.cycles < at_cycles) return;
    session->stopped = true;
    platform::machine_queue_end(m, platform::input_stamp(m.cycles));
  }
};

TEST_F(ReplayRun_, AReplayThePlayerStopsIsToldApartFromOneThatDiffers) {
  Options o = recording(8, "a.vrp");
  o.frames = 500;
  const Replay recorded = record_headless(o);
  ASSERT_EQ(recorded.final_retrace, 500u);
  // A stop wins over a difference: a replay cut off at 201 of 500 cannot have reached the recorded
  // state, so nothing can be said about whether it matches. That is why the changed replay gives 3
  // when played out but 4 when stopped.
  struct Case {
    const char* what;
    uint64_t stop_at;  // 0: never
    bool changed;      // the recorded final state changed
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"played to its end", 0, false, 0, ""},
      {"changed, played to its end", 0, true, 3, "does not match: the run ended at retrace 500 in state "},
      {"stopped", 200, false, 4, "replay " + path("b.vrp") + " stopped at retrace 201 of 500"},
      {"changed and stopped", 200, true, 4, "stopped at retrace 201 of 500"},
  };
  for (const Case& c : cases) {
    Replay r = recorded;
    if (c.changed) r.final_hash ^= 1;
    std::string error;
    ASSERT_TRUE(write_replay_file(path("b.vrp"), r, error));
    // The run is built here and not through the fixture's helper, because the host needs the
    // session, which the open hook supplies. This local name hides the helper, so the call below
    // is qualified.
    frontend::Run run;
    run.options.play = path("b.vrp");
    StoppingHost host;
    if (c.stop_at != 0) host.at_cycles = platform::retrace_start(c.stop_at);
    RunHooks hooks = desktop_hooks();
    hooks.signals_stop = false;
    hooks.open = [&](frontend::Run& opened, int&) -> platform::Host* {
      host.session = &opened.session;
      return &host;
    };
    hooks.final_text = [](const Session&) {};
    // The first case expects no message at all, so anything left from writing the file must go
    // before the run.
    error.clear();
    hooks.tell = [&](const std::string& line) { error = line; };
    EXPECT_EQ(frontend::run(run, hooks), c.status) << c.what << ": " << error;
    if (c.says.empty()) EXPECT_EQ(error, "") << c.what;
    else EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
}

// The program itself, its exit status and what it printed.
using vormix::testing::Outcome;

Outcome vormix_run(const std::string& args) { return vormix::testing::run_program_line(args); }

TEST_F(ReplayRun_, TheProgramRecordsPlaysAndRefuses) {
  const std::string vrp = path("cli.vrp");
  // The recording is made with input from the command line, in the form period:key, and a fixed
  // length of 700 periods, which the statistics line must repeat.
  const Outcome rec = vormix_run("--headless --dir " + dir.string() + " --seed 11 --keys 90:1,300:left --frames 700 "
                                 "--record " + vrp + " --stats");
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_TRUE(rec.err.find("vormix: 700 display periods in ") == 0 && rec.err.find(" display periods/s\n") != std::string::npos)
      << rec.err;

  const Outcome play = vormix_run("--headless --play " + vrp);
  EXPECT_EQ(play.status, 0) << play.err;
  // The same closing notice, but for where the best score went: a replay keeps none.
  const size_t kept = rec.out.find("   Your best score is kept in VORMIX.EXE in");
  // The two closing notices must agree up to the sentence about the best score, so the texts are
  // cut there before they are compared.
  const size_t not_kept = play.out.find("   The best score of a replay is not kept");
  ASSERT_NE(kept, std::string::npos) << rec.out;
  ASSERT_NE(not_kept, std::string::npos) << play.out;
  EXPECT_EQ(play.out.substr(0, not_kept), rec.out.substr(0, kept));

  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string says;
  };
  std::ofstream(path("bad.vrp")) << "VORMIX-REPLAY 1\nseed 1\nhigh-score 10\nkey 5 1c\n";
  std::ofstream(path("v4.vrp")) << "VORMIX-REPLAY 4\n";
  // These are refused before the program starts, with status 2. The loop below also requires
  // exactly one line of error text and an empty standard output, so a refusal that lets the run
  // begin, or that adds further lines, fails.
  const Case cases[] = {
      {"malformed", "--play " + path("bad.vrp"), 2, path("bad.vrp") + ": line 4: \"key\" takes 3 values"},
      {"other version", "--play " + path("v4.vrp"), 2, "replay version 4 is not supported"},
      {"missing", "--play " + path("none.vrp"), 2, "none.vrp: No such file or directory"},
      {"with a seed", "--play " + vrp + " --seed 3", 2, "--seed cannot be given with it"},
      {"with keys", "--play " + vrp + " --keys 5:q", 2, "--keys cannot be given with it"},
      {"with frames", "--play " + vrp + " --frames 5", 2, "--frames cannot be given with it"},
      {"with a directory", "--play " + vrp + " --dir " + dir.string(), 2, "--dir cannot be given with it"},
      {"with DOS arguments", "--play " + vrp + " jon", 2, "DOS arguments cannot be given with it"},
      {"unwritable recording", "--dir " + dir.string() + " --record " + path("no/such/dir.vrp"), 2,
       "dir.vrp: No such file or directory"},
  };
  for (const Case& c : cases) {
    const Outcome o = vormix_run("--headless " + c.args);
    EXPECT_EQ(o.status, c.status) << c.what;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what << ": " << o.err;
    EXPECT_TRUE(o.out.empty()) << c.what << ": nothing ran";
  }

  std::string text;
  {
    std::ifstream in(vrp);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The last blank in the file stands before the final hash, so this changes the hash's first
  // digit. Choosing 1 for a 0 and 0 for anything else makes sure that the digit really changes and
  // that the file still reads as a valid replay, which must then fail on the comparison with
  // status 3 and not on its format with status 2.
  text.replace(text.rfind(' ') + 1, 1, text[text.rfind(' ') + 1] == '0' ? "1" : "0");
  std::ofstream(path("tampered.vrp")) << text;
  const Outcome o = vormix_run("--headless --play " + path("tampered.vrp"));
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err.rfind("vormix: replay " + path("tampered.vrp") + " does not match: ", 0), 0u) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

}  // namespace
