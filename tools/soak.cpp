// Soaks the program: seeded random input through title, demonstration, one- and two-player
// games and quits, with the invariants checked at every frame. Exit status 1 when one failed.
//   soak [--seed N] [--periods N] [--opening REPLAY ...] [--dir DIR]
// The long soak of the notes, with the recorded games that reach far levels as openings:
//   soak --seed 1 --periods 10000000 --opening tests/replays/level_13.vrp --opening tests/replays/two_players.vrp
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "soak/soak.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  vormix::frontend::SoakOptions options;
  std::string dir;
  CLI::App app{"Soaks vormix with seeded random input and checks its invariants at every frame.", "soak"};
  app.add_option("--seed", options.seed, "seed of the input (default 1)");
  app.add_option("--periods", options.display_periods, "display periods in all (default 100000)")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1'000'000'000'000}));
  app.add_option("--opening", options.openings,
                 "a replay that some programs start with, up to its first \"q\" (repeatable); the soak plays on "
                 "from there")
      ->check(CLI::ExistingFile);
  app.add_option("--dir", dir, "DOS directory to use (default: a fresh one under the temporary directory)");
  CLI11_PARSE(app, argc, argv);

  std::string made;
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vormix-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "soak: cannot make a DOS directory\n");
      return 2;
    }
    made = dir = pattern;
  } else if (!fs::is_directory(dir)) {
    std::fprintf(stderr, "soak: --dir %s: no such directory\n", dir.c_str());
    return 2;
  }
  options.directory = dir;

  const auto started = std::chrono::steady_clock::now();
  const vormix::frontend::SoakResult result = vormix::frontend::run_soak(options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("soak seed %llu\n%s", static_cast<unsigned long long>(options.seed),
              vormix::frontend::soak_summary(result).c_str());
  std::printf("%.1f s, %.0f display periods/s\n", took.count(),
              took.count() > 0 ? static_cast<double>(result.display_periods) / took.count() : 0.0);
  if (!made.empty()) fs::remove_all(made);
  return result.failure_count == 0 ? 0 : 1;
}
