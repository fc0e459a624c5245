/*
 * Checks the DOS file layer (open, read, write, seek, close, current directory and drive) against
 * real host files in a scratch directory. The fixture builds a small tree, attaches it as drive C
 * and closes leftover handles at the end. Tests call the dos_ functions on the shared DosFiles
 * object, sometimes after changing its root, current directory, open function or memory file, and
 * then compare the results with the bytes on disk. Path tests go through two helpers that open and
 * close in one step. Tests that switch the way paths are resolved must switch it back, because
 * that setting lives outside the fixture.
 */
#include "platform/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "common/dos_open.h"
#include "common/dos_open_posix.h"

namespace vormix::platform {
namespace {

namespace fs = std::filesystem;

// A fresh DOS directory:  VORMIX.EXE  GAMES\ARCADE\Score.dat  DIR.X\  and, beside the
// directory, OUTSIDE.TXT that nothing may reach.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = base / "drive_c";
    fs::create_directories(root / "GAMES" / "ARCADE");
    fs::create_directories(root / "DIR.X");
    // The lengths are given because the first part ends in a zero byte, which would otherwise end
    // the string. The file is 6 bytes long, and its last two, 0x80 0x26, are the score word 0x2680
    // = 9856, low byte first.
    write(root / "VORMIX.EXE", std::string("MZ\x02\x00", 4) + std::string("\x80\x26", 2));
    write(root / "GAMES" / "ARCADE" / "Score.dat", "0123456789");
    write(base / "OUTSIDE.TXT", "secret");
    frontend::attach_dos_directory(dos, root.string());
  }
  // Some tests leave handles open, for example the one that fills the handle table, so they are
  // closed here.
  void TearDown() override {
    dos_close_all(dos);
  }
  static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // What the file a DOS path names holds, or "(none)" when it does not open.
  std::string read_through(const char* path) {
    uint16_t h = 0;
    // A failed open returns early because there is no handle to close.
    if (!dos_open(dos, path, 0, h)) return "(none)";
    std::string bytes;
    char buffer[64];
    // The read loop stops on a failed read or on a successful read of 0 bytes, which is how the
    // end of the file shows.
    uint16_t done = 0;
    while (dos_read(dos, h, buffer, sizeof buffer, done) && done != 0) bytes.append(buffer, done);
    dos_close(dos, h);
    return bytes;
  }
  // Closes the handle at once, so that long tables of paths can be tried without filling the
  // handle table.
  bool opens(const char* path, uint8_t access = 0) {
    uint16_t h = 0;
    if (!dos_open(dos, path, access, h)) return false;
    dos_close(dos, h);
    return true;
  }

  // Members are initialised in the order they are declared, so scratch has to stand before base,
  // which takes its path.
  const testing::ScratchDir scratch{"dos"};
  const fs::path base = scratch.path;
  fs::path root;
  DosFiles dos;
};

// The file kept in memory honours the access it was opened with, as a host file does.
TEST_F(DosFilesTest, AMemoryFileReadsAndWritesOnlyAsOpened) {
  const struct {
    uint8_t access;
    bool reads, writes;
    const char* after;  // a byte read, then "z" written where it left off
  } cases[] = {{0, true, false, "ab"}, {1, false, true, "zb"}, {2, true, true, "az"}};
  // Read and write share one position, and a refused call does not move it. With access 1 the read
  // fails, so "z" lands on byte 0 and gives "zb". With access 2 the read takes "a", so "z" lands
  // on byte 1 and gives "az".
  for (const auto& c : cases) {
    // Set afresh for each case, since the write of the case before may have changed the bytes.
    dos.memory_file = {"SCORE.DAT", {'a', 'b'}};
    uint16_t h = 0;
    ASSERT_TRUE(dos_open(dos, "SCORE.DAT", c.access, h));
    char buffer[1] = {'x'};
    uint16_t done = 0;
    EXPECT_EQ(dos_read(dos, h, buffer, 1, done), c.reads) << "access " << int{c.access};
    EXPECT_EQ(dos_write(dos, h, "z", 1, done), c.writes) << "access " << int{c.access};
    EXPECT_EQ(std::string(dos.memory_file.bytes.begin(), dos.memory_file.bytes.end()), c.after)
        << "access " << int{c.access};
    EXPECT_TRUE(dos_close(dos, h));
  }
}

// A host file that fails every read (a stream open only for writing): DOS reports the error
// (carry set) and no count.
TEST_F(DosFilesTest, AHostReadErrorIsAFailedRead) {
  // Opens the real file for appending whatever access is asked for, so the DOS open succeeds and
  // the failure comes only at the read.
  dos.open_host = [](void*, const std::string& dir, const std::vector<std::string>& names, bool) -> std::FILE* {
    return std::fopen((dir + "/" + names.back()).c_str(), "ab");
  };
  uint16_t h = 0;
  ASSERT_TRUE(dos_open(dos, "VORMIX.EXE", 0, h));
  char buffer[2] = {'x', 'y'};
  // A value no 2-byte read could return, so a count written by mistake would show.
  uint16_t done = 77;
  EXPECT_FALSE(dos_read(dos, h, buffer, 2, done));
  EXPECT_EQ(done, 77) << "no count given";
  EXPECT_TRUE(dos_close(dos, h));
}

TEST_F(DosFilesTest, ReadsTheLastTwoBytesAsTheHighScoreStoreDoes) {
  uint16_t h = 0;
  ASSERT_TRUE(dos_open(dos, "C:\\VORMIX.EXE", 0, h));
  EXPECT_EQ(h, 5) << "the first handle after the five standard ones";
  uint32_t pos = 0;
  // Method 2 counts from the end of the file: 6 - 2 = 4.
  ASSERT_TRUE(dos_seek(dos, h, 2, -2, pos));
  EXPECT_EQ(pos, 4u);
  uint8_t word[2] = {};
  uint16_t done = 0;
  ASSERT_TRUE(dos_read(dos, h, word, 2, done));
  EXPECT_EQ(done, 2);
  EXPECT_EQ(static_cast<int16_t>(word[0] | word[1] << 8), 9856);
  // Position 6 is the end. A read there succeeds with a count of 0, unlike the host read error
  // above, which fails.
  ASSERT_TRUE(dos_read(dos, h, word, 2, done));
  EXPECT_EQ(done, 0) << "at the end nothing more is read";
  EXPECT_FALSE(dos_write(dos, h, word, 2, done)) << "a read-only handle does not write";
  EXPECT_TRUE(dos_close(dos, h));
  EXPECT_FALSE(dos_close(dos, h)) << "a closed handle is gone";
}

// Access 1 opens the existing file without emptying it: the first four bytes must survive when
// only the last two are replaced.
TEST_F(DosFilesTest, WritingRewritesInPlaceWithoutTruncating) {
  uint16_t h = 0;
  ASSERT_TRUE(dos_open(dos, "vormix.exe", 1, h));
  uint32_t pos = 0;
  ASSERT_TRUE(dos_seek(dos, h, 2, -2, pos));
  const uint8_t word[2] = {0x34, 0x12};
  uint16_t done = 0;
  ASSERT_TRUE(dos_write(dos, h, word, 2, done));
  EXPECT_EQ(done, 2);
  uint8_t back[2];
  EXPECT_FALSE(dos_read(dos, h, back, 2, done)) << "a write-only handle does not read";
  ASSERT_TRUE(dos_write(dos, h, word, 0, done));
  EXPECT_EQ(done, 0);
  // Host files are C streams that may hold written bytes back, so the handle is closed before the
  // file is read from disk.
  dos_close(dos, h);
  EXPECT_EQ(contents(root / "VORMIX.EXE"), std::string("MZ\x02\x00\x34\x12", 6));
}

// One position serves both directions. Reading 3 bytes leaves it at 3, "xy" replaces bytes 3 and
// 4, and the next read returns "56" and leaves it at 7, so a seek of -7 from there gives 0.
TEST_F(DosFilesTest, ReadWriteHandleSwitchesBetweenReadingAndWriting) {
  uint16_t h = 0;
  ASSERT_TRUE(dos_open(dos, "\\GAMES\\ARCADE\\SCORE.DAT", 2, h));
  char buf[4] = {};
  uint16_t done = 0;
  ASSERT_TRUE(dos_read(dos, h, buf, 3, done));
  ASSERT_TRUE(dos_write(dos, h, "xy", 2, done));
  ASSERT_TRUE(dos_read(dos, h, buf, 2, done));
  EXPECT_EQ(std::string(buf, 2), "56");
  uint32_t pos = 0;
  ASSERT_TRUE(dos_seek(dos, h, 1, -7, pos));
  EXPECT_EQ(pos, 0u);
  EXPECT_FALSE(dos_seek(dos, h, 1, -1, pos)) << "before the start of the file";
  EXPECT_FALSE(dos_seek(dos, h, 0, -1, pos));
  EXPECT_FALSE(dos_seek(dos, h, 3, 0, pos)) << "no such method";
  // Method 0 counts from the start. Only bytes 8 and 9 are left, so a read of 4 succeeds with a
  // count of 2.
  ASSERT_TRUE(dos_seek(dos, h, 0, 8, pos));
  ASSERT_TRUE(dos_read(dos, h, buf, 4, done));
  EXPECT_EQ(done, 2);
  dos_close(dos, h);
  EXPECT_EQ(contents(root / "GAMES" / "ARCADE" / "Score.dat"), "012xy56789");
}

TEST_F(DosFilesTest, PathsResolveOnlyToFilesInsideTheDirectory) {
  struct Case {
    const char* path;
    bool opens;
  };
  // Names match in any letter case, with drive C or none. Refused are other drives, "." and ".."
  // even where they would stay inside, empty parts, a trailing backslash, forward slashes,
  // wildcards, blanks, a second dot and directories.
  const Case cases[] = {
      {"VORMIX.EXE", true},           {"C:\\VORMIX.EXE", true},       {"c:\\Vormix.Exe", true},
      {"\\VORMIX.EXE", true},         {"C:VORMIX.EXE", true},         {"GAMES\\ARCADE\\SCORE.DAT", true},
      {"A:\\VORMIX.EXE", false},      {"D:\\VORMIX.EXE", false},      {"..\\OUTSIDE.TXT", false},
      {"GAMES\\..\\VORMIX.EXE", false}, {".\\VORMIX.EXE", false},    {"GAMES\\\\ARCADE\\SCORE.DAT", false},
      {"VORMIX.EXE\\", false},        {"GAMES\\ARCADE", false},       {"DIR.X", false},
      {"C:\\", false},                {"", false},                    {"/VORMIX.EXE", false},
      {"GAMES/ARCADE/SCORE.DAT", false}, {"VOR:MIX.EXE", false},     {"VORMIX.EXE.BAK", false},
      {"VOR*.EXE", false},            {"VORMIX .EXE", false},         {"MISSING.EXE", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opens(c.path), c.opens) << c.path;
  EXPECT_EQ(read_through("c:\\games\\arcade\\score.dat"), "0123456789");
}

// Needs a host file system that tells upper from lower case, as two files differ only in that.
// "Vormix.exe" matches neither exactly, and capitals sort first, so VORMIX.EXE is taken.
TEST_F(DosFilesTest, ExactNameWinsOverOtherCases) {
  write(root / "vormix.exe", "lower");
  const std::string upper_case = contents(root / "VORMIX.EXE");
  EXPECT_EQ(read_through("vormix.exe"), "lower");
  EXPECT_EQ(read_through("VORMIX.EXE"), upper_case);
  EXPECT_EQ(read_through("Vormix.exe"), upper_case) << "else the first in name order";
}

// Both ways of resolving a path: openat2 beneath the directory, and the walk of one name at a
// time that follows no link (kernels before 5.6).
TEST_F(DosFilesTest, LinksLeadingOutOfTheDirectoryNameNothing) {
  fs::create_symlink(base / "OUTSIDE.TXT", root / "LINK.TXT");
  fs::create_symlink("../OUTSIDE.TXT", root / "REL.TXT");
  fs::create_directory_symlink(base, root / "UP");
  fs::create_symlink("VORMIX.EXE", root / "INSIDE.EXE");
  fs::create_symlink(root / "VORMIX.EXE", root / "ABS.EXE");
  // Goes down into GAMES and then up twice, so it starts inside the directory but ends at the file
  // beside it.
  fs::create_symlink("GAMES/../../OUTSIDE.TXT", root / "ROUND.TXT");
  // Where the kernel has no openat2 both are the walk.
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC;
  // Tries openat2 on the current directory just to learn whether the call works here. The result
  // decides what INSIDE.EXE should do below and which name the messages show.
  const long probe = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (probe >= 0) ::close(static_cast<int>(probe));
  for (const bool walk : {false, true}) {
    frontend::dos_open_walk_only(walk);
    const char* way = walk || probe < 0 ? "walk" : "openat2";
    EXPECT_FALSE(opens("LINK.TXT")) << way;
    EXPECT_FALSE(opens("REL.TXT", 2)) << way;
    EXPECT_FALSE(opens("UP\\OUTSIDE.TXT")) << way;
    EXPECT_FALSE(opens("ROUND.TXT")) << way;
    EXPECT_FALSE(opens("ABS.EXE")) << way << ": an absolute link is not resolved beneath the directory";
    EXPECT_EQ(opens("INSIDE.EXE"), !walk && probe >= 0) << way << ": the walk follows no link at all";
    EXPECT_TRUE(opens("GAMES\\ARCADE\\SCORE.DAT", 2)) << way;
  }
  // The setting is not part of the dos object, so it would carry over into later tests in the same
  // process.
  frontend::dos_open_walk_only(false);
}

// Only regular files open, and none of the others makes the open wait.
TEST_F(DosFilesTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo((root / "FIFO.EXE").c_str(), 0644), 0);
  // Device 1, 3 is the null device on Linux. Making a node usually takes special rights, so a
  // failure here only drops the device checks.
  const bool device = ::mknod((root / "NULL.EXE").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const bool walk : {false, true}) {
    frontend::dos_open_walk_only(walk);
    for (uint8_t access = 0; access <= 2; ++access) {
      EXPECT_FALSE(opens("FIFO.EXE", access)) << int{access};
      EXPECT_FALSE(opens("DIR.X", access)) << int{access};
      if (device) {
        EXPECT_FALSE(opens("NULL.EXE", access)) << int{access};
      }
    }
  }
  frontend::dos_open_walk_only(false);
  // Skipping comes last, so the pipe and directory checks have run by then in either case.
  if (!device) GTEST_SKIP() << "no device node can be made here";
}

TEST_F(DosFilesTest, RelativePathsStartAtTheCurrentDirectory) {
  // Kept without drive letter or leading backslash. A plain name is now looked up in GAMES\ARCADE,
  // while a leading backslash still starts at the root.
  dos.current_directory = "GAMES\\ARCADE";
  EXPECT_TRUE(opens("SCORE.DAT"));
  EXPECT_FALSE(opens("VORMIX.EXE"));
  EXPECT_TRUE(opens("\\VORMIX.EXE"));
  char buffer[64];
  ASSERT_TRUE(dos_get_current_directory(dos, buffer));
  EXPECT_STREQ(buffer, "GAMES\\ARCADE");
  uint8_t drive = 0;
  ASSERT_TRUE(dos_get_current_drive(dos, drive));
  // Drives count from 0 for A, so C is 2.
  EXPECT_EQ(drive, 2);
  // 63 characters and the closing zero fill the 64-byte buffer exactly, the longest directory that
  // fits.
  dos.current_directory = std::string(63, 'A');
  EXPECT_TRUE(dos_get_current_directory(dos, buffer));
  dos.current_directory = std::string(64, 'A');
  EXPECT_FALSE(dos_get_current_directory(dos, buffer)) << "64 characters and the zero do not fit";
}

TEST_F(DosFilesTest, NoDriveAndBadHandlesFail) {
  uint16_t h = 0;
  uint32_t pos = 0;
  uint16_t done = 0;
  char buf[2];
  // Nothing is open yet: 5 is the first number an open would hand out, and 0 and 4 are standard
  // handles, which this layer does not serve.
  EXPECT_FALSE(dos_seek(dos, 5, 0, 0, pos));
  EXPECT_FALSE(dos_read(dos, 4, buf, 1, done));
  EXPECT_FALSE(dos_write(dos, 99, buf, 1, done));
  EXPECT_FALSE(dos_close(dos, 0));
  EXPECT_FALSE(dos_open(dos, "VORMIX.EXE", 3, h)) << "no such access mode";
  dos.root.clear();
  EXPECT_FALSE(dos_open(dos, "VORMIX.EXE", 0, h));
  // The root is put back first, so the next failure can come only from the missing open function.
  dos.root = root.string();
  dos.open_host = nullptr;
  EXPECT_FALSE(dos_open(dos, "VORMIX.EXE", 0, h)) << "no way to open host files: no drive";
}

TEST_F(DosFilesTest, HandlesRunOutAndAreReused) {
  uint16_t h[DOS_MAX_HANDLES];
  for (int i = 0; i < DOS_MAX_HANDLES; ++i) {
    ASSERT_TRUE(dos_open(dos, "VORMIX.EXE", 0, h[i]));
    EXPECT_EQ(h[i], 5 + i);
  }
  uint16_t extra = 0;
  EXPECT_FALSE(dos_open(dos, "VORMIX.EXE", 0, extra));
  // The table is full, so the freed slot is the only one left. Index 3 had handle 5 + 3 = 8, and
  // the next open must return that number again.
  dos_close(dos, h[3]);
  ASSERT_TRUE(dos_open(dos, "VORMIX.EXE", 0, extra));
  EXPECT_EQ(extra, 8);
}

TEST_F(DosFilesTest, ReadOnlyFileOpensForReadingOnlyEvenForTheSuperuser) {
  // The host lets the superuser write despite these permission bits, so a refusal there has to
  // come from looking at the bits themselves.
  fs::permissions(root / "VORMIX.EXE", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(opens("VORMIX.EXE", 0));
  EXPECT_FALSE(opens("VORMIX.EXE", 1));
  EXPECT_FALSE(opens("VORMIX.EXE", 2));
}

}  // namespace
}  // namespace vormix::platform
