/*
 * Tests that the best score is read from the last two bytes of VORMIX.EXE, a signed 16-bit word
 * with its low byte first, and written back there without changing the rest. A test puts a file
 * into a scratch directory that a program sees as its drive C:, and read_high_score fills
 * game.high_score and the path. It then sets a new best, calls write_high_score and looks at the
 * bytes on the host. The last two tests attach a DosDrive instead, to see how runs share one file
 * and how a failed write is told.
 */
#include "shell/high_score.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "common/dos_drive.h"
#include "common/dos_open.h"
#include "test_support.h"

using namespace std::string_literals;

namespace vormix {
namespace {
namespace fs = std::filesystem;

class HighScoreStore : public ::testing::Test {
 protected:
  void SetUp() override {
    frontend::attach_dos_directory(p->machine.dos, dir.string());
  }
  void write_file(const std::string& bytes, const fs::path& where) {
    std::ofstream(where, std::ios::binary) << bytes;
  }
  std::string read_file(const fs::path& where) {
    std::ifstream in(where, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::unique_ptr<Program> p = testing::make_program();
  const testing::ScratchDir scratch{"high-score"};
  const fs::path dir = scratch.path;
};

TEST_F(HighScoreStore, ReadsTheLastTwoBytesLittleEndian) {
  write_file("MZ....\x80\x26"s, dir / "VORMIX.EXE");
  read_high_score(*p);
  EXPECT_EQ(p->game.high_score, 9856);
  EXPECT_STREQ(p->shell.high_score_path.data(), "C:\\VORMIX.EXE");
}

TEST_F(HighScoreStore, PathInASubdirectoryGetsOneSeparator) {
  fs::create_directories(dir / "GAMES" / "ARCADE");
  // The s suffix keeps the zero byte at the end; as a plain C string the file would end in 'Z' and
  // 05.
  write_file("MZ\x05\x00"s, dir / "GAMES" / "ARCADE" / "VORMIX.EXE");
  p->machine.dos.current_directory = "GAMES\\ARCADE";
  read_high_score(*p);
  EXPECT_STREQ(p->shell.high_score_path.data(), "C:\\GAMES\\ARCADE\\VORMIX.EXE");
  EXPECT_EQ(p->game.high_score, 5);
}

TEST_F(HighScoreStore, WriteChangesOnlyTheLastTwoBytes) {
  const std::string body = "MZ-some-program-bytes-";
  write_file(body + "\x0A\x00"s, dir / "VORMIX.EXE");
  read_high_score(*p);
  p->game.high_score = 0x1234;
  write_high_score(*p);
  EXPECT_EQ(read_file(dir / "VORMIX.EXE"), body + "\x34\x12"s);
}

TEST_F(HighScoreStore, NegativeStoredWordReadsAsNegative) {
  // The bytes 00 80 are 0x8000, the lowest 16-bit value; an unsigned read would give 32768.
  write_file("MZ\x00\x80"s, dir / "VORMIX.EXE");
  read_high_score(*p);
  EXPECT_EQ(p->game.high_score, -32768);
}

TEST_F(HighScoreStore, MissingShortOrDirectoryFilesChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"empty", [&] { write_file("", dir / "VORMIX.EXE"); }},
      {"one byte", [&] { write_file("M", dir / "VORMIX.EXE"); }},
      {"directory", [&] { fs::create_directories(dir / "VORMIX.EXE"); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "VORMIX.EXE");
    c.make();
    // Each case needs a new program, since the 999 set below would otherwise stay in high_score,
    // where a read that finds nothing must leave the initial 10.
    auto q = testing::make_program();
    frontend::attach_dos_directory(q->machine.dos, dir.string());
    read_high_score(*q);
    EXPECT_EQ(q->game.high_score, 10) << c.what;
    q->game.high_score = 999;
    write_high_score(*q);
    if (fs::is_regular_file(dir / "VORMIX.EXE")) {
      EXPECT_LE(fs::file_size(dir / "VORMIX.EXE"), 1u) << c.what;
    }
    if (std::string(c.what) == "missing") {
      EXPECT_FALSE(fs::exists(dir / "VORMIX.EXE")) << "never created";
    }
  }
}

TEST_F(HighScoreStore, ReadOnlyFileIsReadButNotWritten) {
  write_file("MZ\x2A\x00"s, dir / "VORMIX.EXE");
  fs::permissions(dir / "VORMIX.EXE", fs::perms::owner_read);
  read_high_score(*p);
  EXPECT_EQ(p->game.high_score, 42);
  p->game.high_score = 500;
  write_high_score(*p);
  EXPECT_EQ(read_file(dir / "VORMIX.EXE"), "MZ\x2A\x00"s);
}

}  // namespace
}  // namespace vormix

namespace vormix {
namespace {

// Two runs on one held DOS directory, each with the word it read at start and the best it ends
// with, end one after the other: VORMIX.EXE keeps the higher best, a run with no new best leaves
// the file as it is, and a best that cannot be written is told in the closing notice.
TEST_F(HighScoreStore, RunsSharingADirectoryKeepTheHigherBest) {
  struct Case {
    const char* what;
    int16_t start;                  // the word in the file as both runs start
    int16_t first_best, second_best;  // what each run's game ends with, the first ending first
    int16_t kept;
    bool first_writes, second_writes;  // whether each changes the file
  };
  // In the third row the second run's 210 beats the 0 it read at start but not the 300 the first
  // has written since, so a best must be judged by the file's word at the time of writing.
  const Case cases[] = {
      {"the second made no new best", 0, 210, 0, 210, true, false},
      {"the first made no new best", 0, 0, 210, 210, false, true},
      {"both new bests, the higher first", 0, 300, 210, 300, true, false},
      {"both new bests, the higher last", 0, 210, 300, 300, true, true},
      {"neither made a new best", 50, 50, 50, 50, false, false},
      {"a negative word beaten", -5, -5, 3, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Going through uint16_t gives a negative word its two bytes: -5 is 0xFFFB, stored as FB FF.
    const std::string file = "MZ-some-program-bytes-"s + static_cast<char>(static_cast<uint16_t>(c.start) & 0xFF) +
                             static_cast<char>(static_cast<uint16_t>(c.start) >> 8);
    write_file(file, dir / "VORMIX.EXE");
    // The drives are declared before the programs, and so destroyed after them, since each
    // program's DOS is attached to its drive.
    frontend::DosDrive drives[2];
    std::unique_ptr<Program> runs[2] = {testing::make_program(), testing::make_program()};
    for (int i = 0; i < 2; ++i) {
      std::string why;
      ASSERT_TRUE(frontend::open_dos_drive(drives[i], dir.string(), why)) << why;
      frontend::attach_dos_drive(runs[i]->machine.dos, drives[i]);
      drives[i].notice = &runs[i]->best_score_words;
      // Both runs read before either writes, so both start from the same word.
      read_high_score(*runs[i]);
      ASSERT_EQ(runs[i]->game.high_score, c.start);
    }
    runs[0]->game.high_score = c.first_best;
    runs[1]->game.high_score = c.second_best;
    for (int i = 0; i < 2; ++i) {
      const auto before = fs::last_write_time(dir / "VORMIX.EXE");
      const std::string bytes = read_file(dir / "VORMIX.EXE");
      write_high_score(*runs[i]);
      const bool writes = i == 0 ? c.first_writes : c.second_writes;
      // A rewrite of the same bytes shows only in the file's time, and a quick write within one
      // tick of the clock only in its bytes, so either counts as a change.
      EXPECT_EQ(read_file(dir / "VORMIX.EXE") != bytes || fs::last_write_time(dir / "VORMIX.EXE") != before, writes)
          << "run " << i;
      // A best that gives way to a higher one in the file is no loss to report.
      EXPECT_TRUE(drives[i].lost.empty()) << drives[i].lost;
    }
    const std::string after = read_file(dir / "VORMIX.EXE");
    EXPECT_EQ(after.substr(0, after.size() - 2), file.substr(0, file.size() - 2));
    // The casts to uint8_t prevent sign extension: 210 is 0xD2, negative in a signed char, and
    // would spoil the high byte.
    EXPECT_EQ(static_cast<int16_t>(static_cast<uint8_t>(after[after.size() - 2]) |
                                   static_cast<uint8_t>(after.back()) << 8),
              c.kept);
    for (auto& run : runs) platform::dos_close_all(run->machine.dos);
  }
}

TEST_F(HighScoreStore, ABestThatCannotBeWrittenIsToldNotKept) {
  write_file("MZ\x00\x00"s, dir / "VORMIX.EXE");
  frontend::DosDrive drive;
  std::string why;
  ASSERT_TRUE(frontend::open_dos_drive(drive, dir.string(), why)) << why;
  auto run = testing::make_program();
  frontend::attach_dos_drive(run->machine.dos, drive);
  run->best_score_words = "Your best score is kept.";
  drive.notice = &run->best_score_words;
  read_high_score(*run);
  // Write permission goes only after the drive is open and the score read, so it is the write that
  // fails.
  fs::permissions(dir / "VORMIX.EXE", fs::perms::owner_read);
  run->game.high_score = 40;
  write_high_score(*run);
  EXPECT_EQ(read_file(dir / "VORMIX.EXE"), "MZ\x00\x00"s);
  EXPECT_FALSE(drive.kept.has_value());
  // Without its owner's write permission (DOS's read-only attribute), whoever runs it.
  EXPECT_EQ(drive.lost, "best score 40 not kept: " + dir.string() + "/VORMIX.EXE: Permission denied");
  EXPECT_EQ(run->best_score_words.rfind("Your best score of 40 could not be kept in VORMIX.EXE in " + dir.string(), 0),
            0u)
      << run->best_score_words;
}

}  // namespace
}  // namespace vormix
