// Run-ahead: the window's picture is the one the game shows N display periods later, while the
// game itself, its replay checks and its end state stay those of a run without it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "common/run.h"
#include "platform/ega.h"
#include "sdl/run_ahead.h"
#include "state_hash.h"

namespace {

using namespace vormix;
using namespace vormix::frontend;

// Stands for the window: at the first advance of each display period it runs ahead (when asked
// to) and notes the picture it would put up then.
struct LookingHost final : platform::Host {
  RunAhead* ahead = nullptr;
  uint64_t period = ~0ULL;
  std::map<uint64_t, uint64_t> pictures;  // a hash of the picture put up, by display period
  std::vector<uint32_t> pixels = std::vector<uint32_t>(platform::SCREEN_WIDTH * platform::SCREEN_HEIGHT);

  void before_advance(platform::Machine& m, uint64_t) override {
    m.speaker.changes.clear();
    const uint64_t now = platform::machine_retraces(m);
    if (now == period) return;
    period = now;
    if (ahead != nullptr && !look_ahead(*ahead)) return;
    if (ahead != nullptr && ahead->picture == nullptr) return;  // not run ahead: nothing to compare
    platform::ega_render_xrgb(ahead_picture(ahead, m.ega), pixels.data());
    uint64_t h = 14695981039346656037ULL;
    for (uint32_t v : pixels) h = (h ^ v) * 1099511628211ULL;
    pictures[now] = h;
  }
};

struct Outcome {
  int status = -1;
  uint64_t end_hash = 0;
  std::map<uint64_t, uint64_t> pictures;
  uint64_t skipped = 0;
};

Outcome run_with(Options options, int periods) {
  Run r;
  r.options = std::move(options);
  RunAhead ahead;
  ahead.periods = periods;
  ahead.parking = &r.parking;
  LookingHost host;
  if (periods > 0) host.ahead = &ahead;
  Outcome out;
  RunHooks hooks = desktop_hooks();
  hooks.signals_stop = false;
  hooks.open = [&](Run&, int&) -> platform::Host* { return &host; };
  hooks.ran = [&](Run& done, double) { out.end_hash = state_hash(*done.session.program); };
  hooks.final_text = [](const Session&) {};
  hooks.tell = [](const std::string& line) { ADD_FAILURE() << line; };
  if (periods > 0) hooks.parked = [&](Run& run) { run_ahead(ahead, run); };
  out.status = run(r, hooks);
  out.pictures = std::move(host.pictures);
  out.skipped = ahead.skipped;
  return out;
}

std::string golden(const char* name) { return std::string(VORMIX_TEST_DATA) + "/replays/" + name + ".vrp"; }

class RunAheadOverGoldenGames : public ::testing::TestWithParam<const char*> {};

// Each golden game (but the long level-13 one) played with the pictures run 2 periods ahead still
// ends in its recorded state (the playback checks it at every check line and at the end), in the
// same state as without, and every picture put up is the one put up 2 periods later without.
TEST_P(RunAheadOverGoldenGames, ShowsThePictureTwoPeriodsLaterAndLeavesTheGameAsItWas) {
  constexpr int N = 2;
  Options options;
  options.play = golden(GetParam());
  const Outcome plain = run_with(options, 0);
  ASSERT_EQ(plain.status, 0);
  const Outcome ahead = run_with(options, N);
  EXPECT_EQ(ahead.status, 0);
  EXPECT_EQ(ahead.end_hash, plain.end_hash);
  size_t compared = 0, differ = 0;
  for (const auto& [period, picture] : ahead.pictures) {
    const auto later = plain.pictures.find(period + N);
    if (later == plain.pictures.end()) continue;
    ++compared;
    differ += later->second != picture;
  }
  EXPECT_EQ(differ, 0u);
  // Not run ahead where a key at the title, two keys or the end are due within the periods ahead.
  EXPECT_GT(compared, plain.pictures.size() / 2) << "run ahead in most periods; skipped " << ahead.skipped;
}

INSTANTIATE_TEST_SUITE_P(Golden, RunAheadOverGoldenGames,
                         ::testing::Values("attract_demo", "one_player", "two_players", "ends_in_game"));

// A live run whose recording is made with the pictures run ahead records the same replay as one
// without: the input held while running ahead is neither taken nor recorded twice.
TEST(RunAhead, ARecordingIsTheSameWithAndWithout) {
  const vormix::frontend::Options base = [] {
    Options o;
    o.seed = 7;
    o.start = 1;
    o.frames = 900;
    o.keys = {{170, {0x4B, 0}}, {230, {0x4D, 0}}, {260, {0x48, 0}}, {400, {0x50, 0}}};
    return o;
  }();
  std::string texts[2];
  for (const int n : {0, 2}) {
    Options o = base;
    o.record = ::testing::TempDir() + "run_ahead_" + std::to_string(n) + ".vrp";
    const Outcome out = run_with(o, n);
    ASSERT_EQ(out.status, 0);
    std::ifstream in(o.record);
    texts[n / 2] = {std::istreambuf_iterator<char>(in), {}};
  }
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
