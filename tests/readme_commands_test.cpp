// The commands of the README and of the documents it leads to: each is run as written, here or
// by CI, or named below with the reason it is not; a command added to them must be put in one of
// these places. And the README's block of default settings is the settings file it says it is.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VORMIX_TEST_DATA).parent_path();

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The documents whose commands are checked: the README and those of docs/ that have commands.
const char* const DOCUMENTS[] = {"README.md", "docs/BUILDING.md", "docs/TESTING.md", "docs/DESIGN.md"};

// The commands of the documents' ```sh blocks: comments after them dropped, continued lines joined.
std::vector<std::string> readme_commands() {
  std::vector<std::string> commands;
  std::string text;
  for (const char* document : DOCUMENTS) text += read_text(SOURCE / document) + "\n";
  std::istringstream in(text);
  std::string line, pending;
  bool in_block = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block && line == "```sh";
      continue;
    }
    if (!in_block) continue;
    const size_t comment = line.find(" #");
    if (comment != std::string::npos) line = line.substr(0, comment);
    line = trim(line);
    if (!line.empty() && line.back() == '\\') {
      pending += trim(line.substr(0, line.size() - 1)) + " ";
      continue;
    }
    line = pending + line;
    pending.clear();
    if (!line.empty()) commands.push_back(line);
  }
  return commands;
}

constexpr const char* HEADLESS_EXAMPLE =
    "build/release/vormix --headless --seed 7 --keys 120:1,400:left --frames 600 --screenshot end.png";

// What may follow a command on a CI line: its output sent to files, and " &".
const std::regex TAIL(R"((\s+[0-9]?>>?\s*\S+)*(\s+&)?$)");

// The lines CI runs: .ci/run, every script it names and the scripts those name, each line
// trimmed and without its redirections and a trailing " &".
std::vector<std::string> ci_lines() {
  std::vector<std::string> files = {".ci/run"}, lines;
  for (size_t i = 0; i < files.size(); ++i) {
    std::istringstream in(read_text(SOURCE / files[i]));
    std::string line;
    while (std::getline(in, line)) {
      line = trim(line);
      line = std::regex_replace(line, TAIL, "");
      lines.push_back(line);
      for (const char* stem : {"scripts/", "frontends/web/test/"}) {
        for (size_t at = line.find(stem); at != std::string::npos; at = line.find(stem, at + 1)) {
          const size_t end = line.find(".sh", at);
          if (end == std::string::npos) break;
          const std::string script = line.substr(at, end + 3 - at);
          if (script.find_first_of(" \"'$") == std::string::npos &&
              std::find(files.begin(), files.end(), script) == files.end() && fs::exists(SOURCE / script))
            files.push_back(script);
        }
      }
    }
  }
  return lines;
}

// Commands run neither here nor by CI, and why.
struct Unrun {
  const char* command;
  const char* why;
};
const std::vector<Unrun> NOT_RUN = {
    {"tests/replays/rerecord.sh", "rewrites the golden replays"},
    {"build/release-tests/board/vormix-board", "serves until stopped; board/tests/board_program_test starts it"},
    {"build/release-tests/board/vormix-board --db postgresql://board@127.0.0.1:5432/board --listen 127.0.0.1:8791",
     "needs a PostgreSQL of the reader's; board/tests/board_store_postgres_test starts one of its own"},
    {"board/load/measure.sh sqlite && board/load/faults.sh", "minutes of load and faults, figures not checks"},
    {"cmake --preset bench && cmake --build --preset bench && build/bench/bench/vormix_bench",
     "minutes of measuring, not a check"},
    {"cmake -S . -B build/soak-release -DCMAKE_BUILD_TYPE=Release -DVORMIX_SDL=OFF -DVORMIX_TESTS=OFF",
     "the long soak's build; the suite runs a short soak"},
    {"cmake --build build/soak-release --target soak", "the long soak's build"},
    {"build/soak-release/soak --seed 1 --periods 10000000 --opening tests/replays/level_13.vrp --opening "
     "tests/replays/two_players.vrp",
     "hours of play"},
};

TEST(ReadmeCommands, EachIsRunHereOrByCiOrSaysWhyNot) {
  const std::vector<std::string> commands = readme_commands();
  ASSERT_FALSE(commands.empty());
  const std::vector<std::string> ci = ci_lines();
  for (const std::string& c : commands) {
    bool known = c == HEADLESS_EXAMPLE || std::find(ci.begin(), ci.end(), c) != ci.end();
    for (const Unrun& u : NOT_RUN) known = known || c == u.command;
    EXPECT_TRUE(known) << "a README command neither a test nor CI runs: " << c;
  }
  for (const Unrun& u : NOT_RUN)
    EXPECT_NE(std::find(commands.begin(), commands.end(), u.command), commands.end()) << "no more in the README: "
                                                                                       << u.command;
}

// The README's headless example, as written, with the program just built in place of
// build/release/vormix, in a directory and a user data directory of its own.
TEST(ReadmeCommands, TheHeadlessExampleEndsByItselfAndShowsWhatItSays) {
  const std::vector<std::string> commands = readme_commands();
  ASSERT_NE(std::find(commands.begin(), commands.end(), HEADLESS_EXAMPLE), commands.end());
  const vormix::testing::ScratchDir scratch("readme");
  const fs::path& dir = scratch.path;
  std::string command = HEADLESS_EXAMPLE;
  command.replace(0, std::string("build/release/vormix").size(), VORMIX_BINARY);
  // As a shell runs the line, in a folder and with user data and settings folders of its own.
  const auto run = [&](const std::string& line) {
    vormix::testing::Launch l;
    l.argv = {"/bin/sh", "-c", line};
    l.env = {"XDG_DATA_HOME=" + (dir / "data").string(), "XDG_CONFIG_HOME=" + (dir / "config").string()};
    l.dir = dir;
    l.out = dir / "out.txt";
    l.err = dir / "err.txt";
    const vormix::testing::Outcome o = vormix::testing::run_child(l, std::chrono::minutes(2));
    EXPECT_FALSE(o.hung) << "it must end by itself";
    return o.status;
  };
  ASSERT_EQ(run(command), 0) << read_text(dir / "err.txt");
  EXPECT_EQ(read_text(dir / "err.txt"), "");
  // The closing notice, naming the directory that keeps the score.
  const std::string out = read_text(dir / "out.txt");
  EXPECT_NE(out.find("THANK YOU FOR PLAYING VORMIX MAN"), std::string::npos) << out;
  EXPECT_NE(out.find((dir / "data" / "vormix-man").string()), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "data" / "vormix-man" / "VORMIX.EXE"));

  // end.png: the maze in play, in the game's colours.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (dir / "end.png").c_str()), 0);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  std::vector<uint32_t> colours;
  size_t lit = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const uint32_t c = static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    lit += c != 0;
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  }
  EXPECT_GT(lit, 320u * 200u / 10) << "a picture, not a black screen";
  EXPECT_GE(colours.size(), 5u);

  // What it says happens: the same run with a state dump shows a game in which the hero went left
  // and ate.
  ASSERT_EQ(run(command + " --dump-state end.json"), 0);
  const auto state = nlohmann::json::parse(read_text(dir / "end.json"));
  EXPECT_EQ(state["phase"], "game");
  EXPECT_EQ(state["actors"][4]["heading"].get<int>(), 3);
  EXPECT_GT(state["score"].get<int>(), 0);
}

// The README's ```ini block: the default settings, which --print-config prints for no settings
// file at all, and which read back as a file without a word of complaint.
TEST(ReadmeCommands, TheDefaultSettingsBlockIsTheFileTheProgramPrints) {
  const std::string readme = read_text(SOURCE / "README.md");
  const size_t start = readme.find("```ini\n");
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("```\n", start + 7);
  ASSERT_NE(end, std::string::npos);
  const std::string block = readme.substr(start + 7, end - start - 7);
  const vormix::testing::ScratchDir dir("readme-ini");
  fs::create_directories(dir / "config");
  vormix::testing::write_file(dir / "vormix.conf", block);
  const auto print = [&](std::vector<std::string> more) {
    vormix::testing::Launch l;
    l.argv = {VORMIX_BINARY, "--print-config"};
    l.argv.insert(l.argv.end(), more.begin(), more.end());
    l.env = {"XDG_CONFIG_HOME=" + (dir / "config").string()};
    const vormix::testing::Outcome o = vormix::testing::run_child(l);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    return o.out;
  };
  EXPECT_EQ(print({}), block) << "the defaults, with no settings file";
  EXPECT_EQ(print({"--config", (dir / "vormix.conf").string()}), block) << "the README's block as the file";
}

}  // namespace
