// The reference for measuring a frontend's answer to keys from the recording of its own run: for
// each key but the first `--skip`, its display period, the game's own delay in answering it (in
// display periods, from its stamp to the flip that shows the change) and the hashes of the
// pictures the run without it shows from 5 periods before it to 40 after, one a period in order
// (32-bit FNV-1a over 0xRRGGBB pixels, as the page's measuring script hashes its canvas). One line
// a key: "PERIOD DELAY HASH HASH ...".
//   latency_reference --replay FILE [--skip N]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "common/replay.h"
#include "common/replay_playback.h"
#include "latency/game_pictures.h"
#include "platform/clock.h"

namespace vormix::latency {
namespace {

constexpr int LOOK_AHEAD = 40;

uint32_t fnv32(const Picture& p) {
  uint32_t h = 0x811C9DC5u;
  for (uint32_t v : p) h = (h ^ v) * 0x01000193u;
  return h;
}

int run(int argc, char** argv) {
  CLI::App app{"The reference pictures and the game's own delay for the keys of a recorded run"};
  std::string path;
  size_t skip = 0;
  app.add_option("--replay", path, "the run's recording")->required();
  app.add_option("--skip", skip, "leading keys not measured");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  frontend::Replay replay;
  std::string error;
  if (!frontend::read_replay_file(path, replay, error)) {
    std::fprintf(stderr, "latency_reference: %s\n", error.c_str());
    return 2;
  }
  frontend::Options base;
  base.seed = replay.seed;
  base.start = replay.start;
  base.dos_args = replay.dos_args;
  base.memory_drive = frontend::replay_program_file(replay);
  std::vector<frontend::ScriptedKey> keys;
  for (const frontend::ReplayEvent& e : replay.events)
    if (e.kind == platform::InputEvent::Kind::key) keys.push_back({platform::retraces_at(e.stamp), e.key});
  for (size_t j = skip; j < keys.size(); ++j) {
    const std::vector<frontend::ScriptedKey> before(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(j));
    const std::vector<frontend::ScriptedKey> with(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(j + 1));
    const uint64_t k = keys[j].retrace;
    std::printf("%llu %d", static_cast<unsigned long long>(k), game_delay(base, with, LOOK_AHEAD));
    for (const Picture& p : run_pictures(base, before, k - 5, k + LOOK_AHEAD)) std::printf(" %u", fnv32(p));
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace vormix::latency

int main(int argc, char** argv) { return vormix::latency::run(argc, argv); }
