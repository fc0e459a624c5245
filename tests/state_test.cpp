// The state tables: the count of members they are checked against, the hash hearing the
// speaker, the text written and the DOS files written, and snapshots of golden games put back
// exactly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>

#include "common/replay_run.h"
#include "common/state_dump.h"
#include "headless/headless_host.h"
#include "platform/machine.h"
#include "snapshot.h"
#include "state_fields.h"
#include "state_hash.h"
#include "test_support.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

struct Inner {
  int a = 0;
};
struct WithEveryKind {
  int16_t number = 1;
  std::array<int16_t, 5> column{};
  std::string text;
  std::vector<uint8_t> bytes;
  std::deque<int> queue;
  Inner inner;
  const Inner* link = nullptr;
  bool flag = false;
};
struct OneMember {
  std::array<uint32_t, 3> words{};
};

TEST(StateTables, MembersAreCountedWhateverTheirType) {
  // The tables are checked against this count: a member it missed could be left out of a table.
  EXPECT_EQ(state::detail::member_count<WithEveryKind>(), 8u);
  EXPECT_EQ(state::detail::member_count<OneMember>(), 1u);
  EXPECT_EQ(state::detail::member_count<Inner>(), 1u);
}

// What the hash must hear, and what it must not: each change made to a program at power-on.
struct Change {
  const char* what;
  std::function<void(Program&)> make;
  bool heard;
};

void write_bytes(Program& p, const char* bytes) {
  p.machine.dos.memory_file = {"SCORE.DAT", {0, 0}};
  uint16_t handle = 0;
  uint16_t done = 0;
  ASSERT_TRUE(platform::dos_open(p.machine.dos, "SCORE.DAT", 2, handle));
  ASSERT_TRUE(platform::dos_write(p.machine.dos, handle, bytes, 2, done));
  ASSERT_TRUE(platform::dos_close(p.machine.dos, handle));
}

TEST(StateHash, HearsTheSpeakerTheTextAndTheFilesWritten) {
  const auto reference = [](Program& p) {
    platform::port_out(p.machine, 0x43, 0xB6);
    platform::port_out(p.machine, 0x42, 0x70);
    platform::port_out(p.machine, 0x42, 0x09);
    platform::port_out(p.machine, 0x61, 3);
    platform::text_puts(p.machine.text, "GAME OVER\n\r");
    write_bytes(p, "\x10\x00");
  };
  const Change changes[] = {
      {"the same run", [](Program&) {}, false},
      {"the speaker switched off again", [](Program& p) { platform::port_out(p.machine, 0x61, 0); }, true},
      {"the same tone again", [](Program& p) { platform::port_out(p.machine, 0x61, 3); }, false},
      {"another divisor heard",
       [](Program& p) {
         platform::port_out(p.machine, 0x42, 0x71);
         platform::port_out(p.machine, 0x42, 0x09);
       },
       true},
      {"the speaker's host queue drained", [](Program& p) { p.machine.speaker.changes.clear(); }, false},
      {"a character written", [](Program& p) { platform::text_puts(p.machine.text, "!"); }, true},
      {"the text screen cleared after", [](Program& p) { platform::machine_set_video_mode(p.machine, 0x03); }, true},
      {"words of the frontend written, back to the line's start",
       [](Program& p) {
         p.machine.text.varying = true;
         platform::text_puts(p.machine.text, "kept in /home/someone\r");
         p.machine.text.varying = false;
       },
       false},
      {"a file written again with other bytes", [](Program& p) { write_bytes(p, "\x11\x00"); }, true},
      {"the drive moved elsewhere", [](Program& p) { p.machine.dos.root = "/elsewhere"; }, false},
  };
  const auto base = vormix::testing::make_program();
  reference(*base);
  const uint64_t before = state_hash(*base);
  for (const Change& c : changes) {
    const auto p = vormix::testing::make_program();
    reference(*p);
    c.make(*p);
    EXPECT_EQ(state_hash(*p) != before, c.heard) << c.what;
  }
}

// The word the game saved goes right after the game's high score, a number or null.
TEST(StateDump, TheSavedWordFollowsTheHighScore) {
  const auto p = vormix::testing::make_program();
  for (const std::optional<int16_t> saved : {std::optional<int16_t>(1234), std::optional<int16_t>()}) {
    const auto j = with_saved_word(state_json(*p), saved);
    std::string before;
    for (const auto& [key, value] : j.items()) {
      if (key == "high_score_saved") {
        EXPECT_EQ(before, "high_score");
        EXPECT_EQ(value, saved ? nlohmann::ordered_json(*saved) : nlohmann::ordered_json(nullptr));
      }
      before = key;
    }
    EXPECT_TRUE(j.contains("high_score_saved"));
  }
}

// A playback of a golden game that calls `at` at the first step of virtual time at or after the
// start of each display period it names.
struct Probe final : platform::Host {
  std::map<uint64_t, std::function<void(Program&)>> at;
  Program* program = nullptr;
  uint64_t last_retrace = UINT64_MAX;  // a run that goes on past it is stopped there
  void before_advance(platform::Machine& m, uint64_t) override {
    if (platform::machine_retraces(m) > last_retrace) throw platform::MachineHalt{};
    while (!at.empty() && platform::machine_retraces(m) >= at.begin()->first) {
      const auto call = std::move(at.begin()->second);
      at.erase(at.begin());
      call(*program);
    }
  }
};

struct Seen {
  uint64_t hash = 0;
  std::string dump;
};

Seen seen(const Program& p) { return {state_hash(p), state_json(p).dump()}; }

// Plays the golden game `name` with `probe`; the exit status of the playback.
int play(const std::string& name, Probe& probe) {
  Options options;
  options.play = std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp";
  ReplayRun replay;
  Session s;
  std::string error;
  int status = 0;
  if (!replay_prepare(replay, options, error) || !open_session(s, options, error, status)) return -1;
  probe.program = s.program.get();
  s.program->machine.host = replay_start(replay, s, options, probe, error);
  run_session(s, options);
  return replay_finish(replay, s, options, error);
}

// Spoils every field of the state but the two that tie it to the process, whatever the tables
// say of them: a field a snapshot does not put back keeps the spoiled value.
struct Spoiler {
  template <typename T>
  void spoil(T& v, const char* name) {
    if (std::string(name) == "host" || std::string(name) == "handles") return;
    if constexpr (state::has_fields<T>) {
      state::for_each_field<T>([&](const auto& field) { spoil(v.*field.member, field.name); });
    } else if constexpr (std::is_same_v<T, bool>) {
      v = !v;
    } else if constexpr (std::is_enum_v<T>) {
      v = static_cast<T>(~static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_integral_v<T>) {
      v = static_cast<T>(~v);
    } else if constexpr (std::is_pointer_v<T>) {
      v = nullptr;
    } else if constexpr (std::is_same_v<T, std::string>) {
      v = "spoiled";
    } else if constexpr (requires { v.clear(); }) {
      v.clear();
    } else if constexpr (std::is_same_v<T, platform::InterruptVector>) {
      v = {};
    } else if constexpr (std::is_same_v<T, platform::MemoryFile>) {
      v = {"SPOILED", {1, 2, 3}};
    } else {
      for (auto& element : v) spoil(element, name);
    }
  }
};

class SnapshotOfGoldenGame : public ::testing::TestWithParam<const char*> {};

// A snapshot taken at some moment is put back over a program the same run brought to that
// moment, after another snapshot (of another moment) has been put over it and every field has
// been spoiled: from there the run goes on as the first one did, to the same states and the same
// recorded end.
TEST_P(SnapshotOfGoldenGame, PutBackItPlaysOnAsBefore) {
  const std::string name = GetParam();
  Replay replay;
  std::string error;
  ASSERT_TRUE(read_replay_file(std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp", replay, error)) << error;
  std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(name) & 0xFFFF));
  std::uniform_int_distribution<uint64_t> period(1, replay.final_retrace - 1);
  for (int trial = 0; trial < 3; ++trial) {
    const uint64_t k = period(random);
    const uint64_t other = period(random);
    const uint64_t later = std::min(replay.final_retrace, k + 600);
    Snapshot at_k, at_other;
    Seen first_at_k, first_later, second_at_k, second_later;
    {
      Probe probe;
      probe.at[k] = [&](Program& p) {
        take_snapshot(at_k, p);
        first_at_k = seen(p);
      };
      probe.at[other] = [&](Program& p) { take_snapshot(at_other, p); };
      probe.at[later] = [&](Program& p) { first_later = seen(p); };
      ASSERT_EQ(play(name, probe), 0);
    }
    ASSERT_EQ(seen(*at_k.program).dump, first_at_k.dump) << "the snapshot is the state it was taken of";
    {
      Probe probe;
      probe.last_retrace = replay.final_retrace + 1;
      probe.at[k] = [&](Program& p) {
        platform::Host* const host = p.machine.host;
        restore_snapshot(p, at_other);
        Spoiler{}.spoil(p, "program");
        restore_snapshot(p, at_k);
        second_at_k = seen(p);
        EXPECT_EQ(p.machine.host, host) << "the host stays the program's own";
      };
      probe.at[later] = [&](Program& p) { second_later = seen(p); };
      ASSERT_EQ(play(name, probe), 0) << "periods " << k << " and " << other << ": the recorded end";
    }
    EXPECT_EQ(second_at_k.hash, first_at_k.hash) << k;
    EXPECT_EQ(second_at_k.dump, first_at_k.dump) << k;
    EXPECT_EQ(second_later.hash, first_later.hash) << k << " then " << later;
    EXPECT_EQ(second_later.dump, first_later.dump) << k << " then " << later;
  }
}

INSTANTIATE_TEST_SUITE_P(Replays, SnapshotOfGoldenGame, ::testing::Values("attract_demo", "one_player", "two_players"),
                         [](const ::testing::TestParamInfo<const char*>& case_info) { return std::string(case_info.param); });

}  // namespace
