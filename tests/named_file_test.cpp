// The door for the files the user names: what an input and an output may be, and how an output
// replaces the file it is aimed at.
#include "common/named_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "child_process.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using testing::write_file;

// Each test works in a directory of its own, named after the process id and the test, so that
// tests run side by side do not meet in one place.
class NamedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vormix-named-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(NamedFile, AnInputIsARegularFileAndAFailureSaysWhy) {
  struct Case {
    const char* what;
    // Puts the thing to open at the given path, or nothing at all for the missing case.
    std::function<void(const fs::path&)> make;
    const char* error;  // after "PATH: "; empty: it opens
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { write_file(p, "text"); }, ""},
      {"a link to a regular file", [&](const fs::path& p) {
         write_file(dir / "target", "text");
         fs::create_symlink("target", p);
       }, ""},
      {"missing", [](const fs::path&) {}, "No such file or directory"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"a named pipe nobody writes", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
       "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = dir / "in";
    fs::remove_all(p);
    // Removing a link leaves what it points to, so the target is cleared on its own.
    fs::remove_all(dir / "target");
    c.make(p);
    FileId id;
    std::string error;
    // The pipe case has no writer: a plain blocking open for reading would wait here for ever, so
    // the call must come back by itself to report the error.
    std::FILE* f = open_named_input(p.string(), id, error);
    if (*c.error == '\0') {
      ASSERT_NE(f, nullptr) << error;
      EXPECT_TRUE(id.known);
      std::fclose(f);
    } else {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(error, p.string() + ": " + c.error);
    }
  }
  std::string error;
  FileId id;
  // A character device opens without trouble and its data never ends, so the refusal has to come
  // from its type and not from a failed open.
  EXPECT_EQ(open_named_input("/dev/zero", id, error), nullptr);
  EXPECT_EQ(error, "/dev/zero: not a regular file");
}

TEST_F(NamedFile, AnOutputReplacesItsFileWholeKeepingItsMode) {
  const fs::path p = dir / "out.txt";
  // The old text is far longer than the new three bytes, so a rewrite in place without a cut would
  // leave a tail of o's.
  write_file(p, std::string(100000, 'o'));
  // Mode 0640 is set by hand: a new file under the common umask 022 would get 0644 or 0600, so a
  // kept mode can be told from a default one.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat before {};
  ASSERT_EQ(stat(p.c_str(), &before), 0);
  NamedOutput out;
  std::string error;
  ASSERT_TRUE(prepare_output(out, p.string(), error)) << error;
  EXPECT_EQ(contents(p), std::string(100000, 'o')) << "nothing touched before the end";
  ASSERT_TRUE(write_output(out, "new", error)) << error;
  EXPECT_EQ(contents(p), "new");
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat st {};
  stat(p.c_str(), &st);
  EXPECT_NE(st.st_ino, before.st_ino) << "a new file took the name";
  // Counts the entries of the directory; a temporary file forgotten by the write would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing left beside it";
}

// The directory goes away between the check and the write: the write fails and says why, and
// what was aimed at is left as it was.
TEST_F(NamedFile, AWriteThatFailsAtTheEndSaysWhy) {
  fs::create_directories(dir / "sub");
  const fs::path p = dir / "sub" / "out.json";
  NamedOutput out;
  std::string error;
  ASSERT_TRUE(prepare_output(out, p.string(), error)) << error;
  fs::remove_all(dir / "sub");
  EXPECT_FALSE(write_output(out, "{}", error));
  EXPECT_EQ(error, "cannot write " + p.string() + " (No such file or directory)");
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

TEST_F(NamedFile, OneFileIsKnownByItsIdWhateverNameLeadsThere) {
  write_file(dir / "a", "x");
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink("a", dir / "soft");
  NamedOutput a, hard, soft, fresh, fresh_again, other;
  std::string error;
  ASSERT_TRUE(prepare_output(a, (dir / "a").string(), error)) << error;
  ASSERT_TRUE(prepare_output(hard, (dir / "hard").string(), error)) << error;
  ASSERT_TRUE(prepare_output(soft, (dir / "soft").string(), error)) << error;
  ASSERT_TRUE(prepare_output(fresh, (dir / "new").string(), error)) << error;
  // Another spelling of a path where the test has put no file: the two must still get one id.
  ASSERT_TRUE(prepare_output(fresh_again, (dir / "." / "new").string(), error)) << error;
  ASSERT_TRUE(prepare_output(other, (dir / "other").string(), error)) << error;
  EXPECT_EQ(a.id, hard.id);
  EXPECT_EQ(a.id, soft.id);
  EXPECT_EQ(fresh.id, fresh_again.id);
  EXPECT_FALSE(fresh.id == other.id);
  EXPECT_FALSE(fresh.id == a.id);
  FileId input;
  std::FILE* f = open_named_input((dir / "soft").string(), input, error);
  ASSERT_NE(f, nullptr) << error;
  std::fclose(f);
  // Ids from the input side and the output side compare with each other, so a caller can tell that
  // both names lead to one file.
  EXPECT_EQ(input, a.id);
}

TEST(Shown, ControlCharactersAreShownAsHex) {
  EXPECT_EQ(shown("plain name.vrp"), "plain name.vrp");
  EXPECT_EQ(shown("\x1b]0;title\x07"), "\\x1b]0;title\\x07");
  // The length is given because the text holds a zero byte, at which a plain literal would end
  // after the a.
  EXPECT_EQ(shown(std::string("a\0b\n\x7f", 5)), "a\\x00b\\x0a\\x7f");
  EXPECT_EQ(shown("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9") << "UTF-8 left as it is";
}

}  // namespace
}  // namespace vormix::frontend
