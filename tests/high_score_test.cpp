#include "shell/high_score.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "child_process.h"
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
