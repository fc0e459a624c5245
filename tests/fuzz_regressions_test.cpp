// Every input kept from fuzzing (seeds, and each input that once broke something) goes through
// the fuzz targets' checks again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../fuzz/fuzz_checks.h"
#include "child_process.h"

namespace {
namespace fs = std::filesystem;

using Check = std::function<std::string(const uint8_t*, size_t)>;

std::vector<uint8_t> contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `check` over every file kept for `target`; returns how many there were.
size_t replay_kept_inputs(const std::string& target, const Check& check) {
  const fs::path dir = fs::path(VORMIX_TEST_DATA) / "fuzz_regressions" / target;
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> input = contents(entry.path());
    EXPECT_EQ(check(input.data(), input.size()), "") << entry.path();
    ++count;
  }
  return count;
}

TEST(FuzzRegressions, KeyScriptInputs) {
  EXPECT_GT(replay_kept_inputs("key_script", vormix::fuzz::check_key_script), 0u);
}

TEST(FuzzRegressions, OptionsInputs) { EXPECT_GT(replay_kept_inputs("options", vormix::fuzz::check_options), 0u); }

TEST(FuzzRegressions, ReplayInputs) { EXPECT_GT(replay_kept_inputs("replay", vormix::fuzz::check_replay), 0u); }

TEST(FuzzRegressions, SettingsInputs) { EXPECT_GT(replay_kept_inputs("settings", vormix::fuzz::check_settings), 0u); }

TEST(FuzzRegressions, HighScoreInputsAgreeBetweenHostAndMemoryFiles) {
  const vormix::testing::ScratchDir scratch("fuzz-regressions");
  vormix::fuzz::HighScoreCheck check(scratch.path);
  EXPECT_GT(replay_kept_inputs("high_score", std::ref(check)), 0u);
}

}  // namespace
