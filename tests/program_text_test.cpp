// What the program prints about itself: --help fits an 80-column terminal and shows each
// option's kind of value without the parser's checks, --version names the licence, --list-keys
// lists the key names.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "child_process.h"

namespace {

using vormix::testing::Outcome;
using vormix::testing::run_program;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ProgramText, HelpFitsEightyColumnsAndNamesEachOptionWithItsValue) {
  const Outcome o = run_program({"--help"}, {});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  for (const std::string& line : lines_of(o.out)) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find(":INT"), std::string::npos) << line;
    EXPECT_EQ(line.find(" in ["), std::string::npos) << line;
    EXPECT_EQ(line.find(":{"), std::string::npos) << line;
  }
  for (const char* option : {"  --dir DIR ", "  --seed N ", "  --frames N ", "  --start 0|1|2 ", "  --scale N ",
                             "  --aspect 4:3|square ", "  --volume 0..100 ", "  --config FILE ", "  --list-keys ",
                             "  --version ", "  -h,--help ", "  ARG ... "})
    EXPECT_NE(o.out.find(option), std::string::npos) << option << "\n" << o.out;
  // A long description goes on under its option, indented, not past the edge.
  EXPECT_TRUE(std::regex_search(o.out, std::regex("\n  --no-pause-on-focus-loss\n {26}window: keep running")))
      << o.out;
  // The checks still hold.
  const Outcome bad = run_program({"--seed", "70000"}, {});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("70000 not in range 0 to 65535"), std::string::npos) << bad.err;
}

TEST(ProgramText, VersionNamesTheCopyrightAndTheLicence) {
  const Outcome o = run_program({"--version"}, {});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 3u) << o.out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("vormix [0-9]+\\.[0-9]+\\.[0-9]+"))) << lines[0];
  EXPECT_EQ(lines[1], "Copyright (c) 2026 the VORMIX MAN developers");
  EXPECT_NE(lines[2].find("MIT licence"), std::string::npos) << lines[2];
}

TEST(ProgramText, ListKeysListsTheNamesAndTheirOtherNames) {
  const Outcome o = run_program({"--list-keys"}, {});
  if (o.status == 1 && o.err.find("has no window") != std::string::npos) GTEST_SKIP() << "a build without the window";
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* name : {"Keypad 8", "PageUp", "Return", "Escape", "F12", "Comma", "Enter (Return)", "Esc (Escape)",
                           "PgUp (PageUp)", "Print (PrintScreen)"})
    EXPECT_NE(o.out.find(name), std::string::npos) << name;
  for (const std::string& line : lines_of(o.out)) EXPECT_LE(line.size(), 80u) << line;
}

// The closing notice ends with its last line, so the shell's prompt follows it; without a home
// folder it says why the best score was not kept instead of naming an empty folder.
TEST(ProgramText, TheClosingNoticeEndsWithItsLastLineAndSaysWhyWithoutAHome) {
  const vormix::testing::ScratchDir home("notice");
  const std::vector<std::string> run = {"--headless", "--seed", "1", "--frames", "10"};
  const Outcome kept = run_program(run, {{"HOME", home.string()}});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_TRUE(kept.out.ends_with("Come back soon!\n")) << kept.out;
  EXPECT_NE(kept.out.find((home / ".local" / "share" / "vormix-man").string()), std::string::npos) << kept.out;

  const Outcome homeless = run_program(run, {});
  ASSERT_EQ(homeless.status, 0) << homeless.err;
  EXPECT_TRUE(homeless.out.ends_with("Come back soon!\n")) << homeless.out;
  // The notice wraps its lines: the words, whatever the breaks.
  std::string words = std::regex_replace(homeless.out, std::regex("\\s+"), " ");
  EXPECT_NE(words.find("with no home folder (HOME is not set) there is no folder to keep VORMIX.EXE in"),
            std::string::npos)
      << homeless.out;
  EXPECT_EQ(words.find(": could not hold"), std::string::npos) << homeless.out;
  EXPECT_NE(homeless.err.find("no home directory to keep scores in (HOME is not set; --dir names a folder)"),
            std::string::npos)
      << homeless.err;
}

}  // namespace
