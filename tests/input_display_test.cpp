// The input display shows what the state dump says the game received: at random display periods
// of a recorded game and of a game steered by a stick, every key's cell and the stick's dot are
// what the dump's keyboard buffer and game port make of them; a video drawn with it holds exactly
// the game's picture with that display over it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "child_process.h"
#include "common/dos_directory.h"
#include "common/input_overlay.h"
#include "common/replay_run.h"
#include "common/session.h"
#include "common/state_dump.h"
#include "headless/video_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace vormix;
using namespace vormix::frontend;
using Layer = std::vector<uint32_t>;
using platform::SCREEN_HEIGHT;
using platform::SCREEN_WIDTH;

// The input part of the state dump at one display period.
struct DumpedInput {
  uint16_t tail = 0;
  std::vector<uint8_t> buffer;
  uint16_t x = 0, y = 0;
};

DumpedInput dumped_input(const nlohmann::ordered_json& dump) {
  const auto& kb = dump.at("machine").at("keyboard");
  const auto& port = dump.at("machine").at("game_port");
  return {kb.at("tail").get<uint16_t>(), kb.at("buffer").get<std::vector<uint8_t>>(), port.at("stick_x").get<uint16_t>(),
          port.at("stick_y").get<uint16_t>()};
}

// What the game makes of a keystroke (scan code, character), as its key reader does.
int key_class(uint8_t scan, uint8_t ch) {
  const std::map<uint8_t, InputKey> arrows = {
      {0x48, InputKey::up}, {0x50, InputKey::down}, {0x4B, InputKey::left}, {0x4D, InputKey::right}};
  if (arrows.count(scan) != 0) return static_cast<int>(arrows.at(scan));
  if (ch == '1') return static_cast<int>(InputKey::one);
  if (ch == '2') return static_cast<int>(InputKey::two);
  if (ch == 'q' || ch == 'Q') return static_cast<int>(InputKey::quit);
  return static_cast<int>(InputKey::other);
}

// The keys that entered the buffer between two dumps: the entries from the earlier tail to the later.
std::set<int> keys_between(const DumpedInput& before, const DumpedInput& after) {
  std::set<int> keys;
  for (uint16_t t = before.tail; t != after.tail; t = static_cast<uint16_t>(t + 2 == 0x3E ? 0x1E : t + 2)) {
    const size_t at = t - 0x1E;
    keys.insert(key_class(after.buffer[at + 1], after.buffer[at]));
  }
  return keys;
}

// At every display period as a video takes its frame: the dump, the display as the program
// draws it, and at the periods asked for, the game's picture.
struct Recorder final : platform::Host {
  Recorder(const Program& p, uint64_t l) : program(p), last(l) {}
  void before_advance(platform::Machine& m, uint64_t target) override {
    m.speaker.changes.clear();
    while (next <= last && platform::retrace_start(next) <= target) {
      dumps[next] = dumped_input(state_json(program));
      const InputShown shown = input_look(tracker, m);
      if (wanted.count(next) != 0) {
        Layer layer(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT), 0);
        draw_input_overlay(shown, layer);
        layers[next] = std::move(layer);
        Layer picture(static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
        platform::ega_render_xrgb(m.ega, picture.data());
        pictures[next] = std::move(picture);
      }
      ++next;
    }
  }
  const Program& program;
  uint64_t last;
  uint64_t next = 1;
  std::set<uint64_t> wanted;
  InputTracker tracker;
  std::map<uint64_t, DumpedInput> dumps;
  std::map<uint64_t, Layer> layers, pictures;
};

// The keys the display must show lit at `period`: those the dumps show arriving in it or in the
// INPUT_HOLD - 1 periods before it.
std::set<int> lit_from_dumps(const std::map<uint64_t, DumpedInput>& dumps, uint64_t period) {
  std::set<int> lit;
  for (uint64_t j = period; j + INPUT_HOLD > period && j > 1; --j) {
    const std::set<int> arrived = keys_between(dumps.at(j - 1), dumps.at(j));
    lit.insert(arrived.begin(), arrived.end());
  }
  return lit;
}

uint32_t at(const Layer& layer, int x, int y) { return layer[static_cast<size_t>(y * SCREEN_WIDTH + x)]; }

// Every key's cell is lit exactly when the dumps say it arrived lately.
void expect_keys(const Layer& layer, const std::set<int>& lit, bool stick, uint64_t period) {
  for (int k = 0; k < INPUT_KEYS; ++k) {
    const PanelBox cell = input_key_cell(static_cast<InputKey>(k), stick);
    const uint32_t corner = at(layer, cell.x, cell.y);
    EXPECT_EQ(corner, OVERLAY_PIXEL | (lit.count(k) != 0 ? INPUT_LIT : INPUT_UNLIT)) << "key " << k << " at period " << period;
  }
}

// The periods to look at: half at random, half among those a key lights up, some of these at
// the first period after its hold.
std::set<uint64_t> periods_to_look_at(const std::vector<uint64_t>& key_periods, uint64_t last, unsigned seed) {
  std::mt19937 rng(seed);
  std::set<uint64_t> periods;
  while (periods.size() < 10) periods.insert(2 + rng() % (last - 2));
  while (periods.size() < 20) {
    const uint64_t k = key_periods[rng() % key_periods.size()] + (periods.size() % 2 == 0 ? INPUT_HOLD : rng() % INPUT_HOLD);
    if (k <= last) periods.insert(k);
  }
  return periods;
}

std::vector<uint64_t> arrivals(const std::map<uint64_t, DumpedInput>& dumps) {
  std::vector<uint64_t> out;
  for (auto it = std::next(dumps.begin()); it != dumps.end(); ++it)
    if (it->second.tail != std::prev(it)->second.tail) out.push_back(it->first);
  return out;
}

const std::string REPLAY = std::string(VORMIX_TEST_DATA) + "/replays/ends_in_game.vrp";
constexpr uint64_t REPLAY_PERIODS = 6671;  // its final retrace

// The replay played, with the periods in `wanted` looked at.
Recorder play_replay(std::set<uint64_t> wanted) {
  Options options;
  options.play = REPLAY;
  ReplayRun run;
  Session s;
  std::string error;
  int status = 0;
  EXPECT_TRUE(replay_prepare(run, options, error) && open_session(s, options, error, status)) << error;
  Recorder recorder(*s.program, REPLAY_PERIODS);
  recorder.wanted = std::move(wanted);
  s.program->machine.host = replay_start(run, s, options, recorder, error);
  run_session(s, options);
  return recorder;
}

TEST(InputDisplay, AtTwentyPeriodsOfARecordedGameTheKeysLitAreTheKeysTheDumpShowsArriving) {
  const Recorder first = play_replay({});
  ASSERT_EQ(first.dumps.size(), REPLAY_PERIODS);
  const std::vector<uint64_t> keys = arrivals(first.dumps);
  ASSERT_GT(keys.size(), 50u);
  const std::set<uint64_t> periods = periods_to_look_at(keys, REPLAY_PERIODS, 26);
  const Recorder r = play_replay(periods);
  size_t lit_seen = 0;
  for (const uint64_t k : periods) {
    const std::set<int> lit = lit_from_dumps(r.dumps, k);
    lit_seen += lit.size();
    EXPECT_EQ(r.dumps.at(k).x, platform::AXIS_ABSENT);
    expect_keys(r.layers.at(k), lit, false, k);
    // No stick on the game port: no stick box.
    const PanelBox panel = input_panel_box(false);
    EXPECT_EQ(at(r.layers.at(k), panel.x + panel.w, panel.y + panel.h / 2), 0u);
  }
  EXPECT_GT(lit_seen, 10u) << "the periods looked at show keys lit";
}

TEST(InputDisplay, TheStickDotStandsWhereTheDumpsCountsPutIt) {
  Options options;
  options.dir.reset();
  const std::string exe = fresh_program_file(10);
  options.memory_drive = platform::MemoryFile{"VORMIX.EXE", {exe.begin(), exe.end()}};
  options.seed = 7;
  options.start = 1;
  Session s;
  std::string error;
  int status = 0;
  ASSERT_TRUE(open_session(s, options, error, status)) << error;
  platform::Machine& m = s.program->machine;
  m.game_port.stick_x = m.game_port.stick_y = 300;  // a stick at rest at start-up
  std::mt19937 rng(5);
  std::vector<uint64_t> moves;
  for (uint64_t k = 150; k < 2000; k += 20 + rng() % 40) {
    const auto x = static_cast<uint16_t>(50 + rng() % 501), y = static_cast<uint16_t>(50 + rng() % 501);
    platform::machine_queue_stick(m, platform::retrace_start(k), x, y);
    if (rng() % 3 == 0) platform::machine_queue_key(m, platform::retrace_start(k), {0x2D, 'x'});
    moves.push_back(k);
  }
  platform::machine_queue_end(m, platform::retrace_start(2001));
  const std::set<uint64_t> periods = periods_to_look_at(moves, 2000, 9);
  Recorder r(*s.program, 2000);
  r.wanted = periods;
  m.host = &r;
  run_session(s, options);
  const DumpedInput rest = r.dumps.at(1);
  ASSERT_EQ(rest.x, 300);
  for (const uint64_t k : periods) {
    const DumpedInput& d = r.dumps.at(k);
    const Layer& layer = r.layers.at(k);
    expect_keys(layer, lit_from_dumps(r.dumps, k), true, k);
    // The dot: the pixels of its colours in the stick's box, and where their middle stands.
    const PanelBox box = input_stick_box();
    int n = 0, sum_x = 0, sum_y = 0;
    uint32_t colour = 0;
    for (int y = box.y + 1; y < box.y + box.h - 1; ++y)
      for (int x = box.x + 1; x < box.x + box.w - 1; ++x)
        if (const uint32_t p = at(layer, x, y); p == (OVERLAY_PIXEL | INPUT_DOT) || p == (OVERLAY_PIXEL | INPUT_LIT)) {
          ++n;
          sum_x += x;
          sum_y += y;
          colour = p & 0xFFFFFF;
        }
    ASSERT_EQ(n, 9) << "period " << k;
    const int dx = sum_x / n - (box.x + box.w / 2), dy = sum_y / n - (box.y + box.h / 2);
    for (const auto& [offset, count, centre] : {std::tuple{dx, d.x, rest.x}, std::tuple{dy, d.y, rest.y}}) {
      const int tilt = count - centre;
      // Full tilt (250 counts) is 8 pixels from the middle; each pixel about 31 counts.
      EXPECT_LE(std::abs(offset * 250 / 8 - tilt), 250 / 8 + 1) << "period " << k << ": " << offset << " for " << tilt;
    }
    const bool steering = std::abs(d.x - rest.x) > 50 || std::abs(d.y - rest.y) > 50;
    EXPECT_EQ(colour, steering ? INPUT_LIT : INPUT_DOT) << "period " << k;
  }
}

// FFmpeg's programs on the PATH, empty when missing.
std::string tool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

TEST(InputDisplay, AVideoWithTheInputDisplayIsThePictureWithTheDisplayTheDumpsGiveOverIt) {
  if (!video_supported()) GTEST_SKIP() << "this build writes no video";
  if (tool("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg to read the video back";
  const vormix::testing::ScratchDir scratch("input-display");
  const Recorder first = play_replay({});
  const std::set<uint64_t> periods = periods_to_look_at(arrivals(first.dumps), REPLAY_PERIODS, 62);
  const Recorder r = play_replay(periods);

  const fs::path video = scratch.path / "game.mkv";
  const auto made = vormix::testing::run_program(
      {"--headless", "--play", REPLAY, "--video", video.string(), "--input-display"}, {{"HOME", scratch.path.string()}});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string select;
  for (const uint64_t k : periods) select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(k - 1) + ")";
  const fs::path frames = scratch.path / "frames.rgb";
  vormix::testing::Launch l;
  l.argv = {tool("ffmpeg"), "-v", "error", "-i", video.string(), "-vf", "select=" + select, "-vsync", "0", "-f",
            "rawvideo", "-pix_fmt", "rgb24", frames.string()};
  ASSERT_EQ(vormix::testing::run_child(l, std::chrono::minutes(2)).status, 0);
  const std::string decoded = vormix::testing::contents(frames);
  constexpr size_t FRAME = static_cast<size_t>(SCREEN_WIDTH * SCREEN_HEIGHT) * 3;
  ASSERT_EQ(decoded.size(), periods.size() * FRAME);
  size_t i = 0;
  for (const uint64_t k : periods) {
    // The display as the dumps make it, over the game's picture of that period.
    InputShown shown;
    for (const int key : lit_from_dumps(r.dumps, k)) shown.lit = static_cast<uint8_t>(shown.lit | 1u << key);
    Layer expected = r.pictures.at(k);
    Layer layer(expected.size(), 0);
    draw_input_overlay(shown, layer);
    overlay_onto(layer, expected.data());
    size_t differing = 0;
    for (size_t p = 0; p < expected.size(); ++p) {
      const auto* rgb = reinterpret_cast<const uint8_t*>(decoded.data() + i * FRAME + 3 * p);
      differing += expected[p] != (static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2]);
    }
    EXPECT_EQ(differing, 0u) << "display period " << k;
    ++i;
  }
}

}  // namespace
