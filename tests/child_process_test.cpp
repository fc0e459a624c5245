// The tests' own harness: what a child is given and what comes back from it, and scratch folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace vormix::testing {
namespace {

namespace fs = std::filesystem;
// AnotherUserRunsACopyOfTheProgramItCanReach compares the output of id -u with this number written
// out as text, so the two change together.
constexpr uid_t NOBODY = 65534;

// Going through sh -c lets a test use redirections and shell built-ins in one string. Settings
// other than argv keep their defaults.
Launch shell(const std::string& line) {
  Launch l;
  l.argv = {"/bin/sh", "-c", line};
  return l;
}

TEST(ChildProcess, StatusIsTheExitStatusOr128AndTheSignal) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    int status;
  };
  // A signal is reported as 128 plus its number, so SIGTERM (15) gives 143. The shell signals
  // itself through $$, so the direct child is what dies. A program that cannot be started gives
  // 127, as in a shell.
  const Case cases[] = {
      {"exit 0", {"/bin/sh", "-c", "exit 0"}, 0},
      {"exit 3", {"/bin/sh", "-c", "exit 3"}, 3},
      {"killed by SIGTERM", {"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {"no such program", {"/nonexistent/program"}, 127},
  };
  for (const Case& c : cases) {
    Launch l;
    l.argv = c.argv;
    const Outcome o = run_child(l);
    EXPECT_FALSE(o.hung) << c.what;
    EXPECT_EQ(o.status, c.status) << c.what;
  }
}

TEST(ChildProcess, OutputAndErrorAreCollectedApartOrWrittenToFiles) {
  const Outcome piped = run_child(shell("printf out; printf err >&2"));
  EXPECT_EQ(piped.out, "out");
  EXPECT_EQ(piped.err, "err");

  // More than a pipe holds, on both at once.
  const Outcome big = run_child(shell("head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2"));
  // The child blocks once a pipe is full, so this passes only if the parent reads while the child
  // still runs. Waiting for its exit first, or reading stderr to its end before stdout, would
  // leave both sides stuck.
  EXPECT_EQ(big.out.size(), 300000u);
  EXPECT_EQ(big.err.size(), 200000u);

  const ScratchDir dir("child-output");
  // The read fails at once only if standard input is at its end, so "no input" in the file shows
  // that the child does not wait on the test runner's input.
  Launch l = shell("printf out; printf err >&2; read line || printf 'no input'");
  l.out = dir / "out.txt";
  l.err = dir / "err.txt";
  const Outcome filed = run_child(l);
  EXPECT_EQ(filed.status, 0);
  EXPECT_EQ(filed.out, "");
  EXPECT_EQ(contents(dir / "out.txt"), "outno input");
  EXPECT_EQ(contents(dir / "err.txt"), "err");
}

TEST(ChildProcess, EnvironmentIsTheTestsOwnChangedOrExactlyTheOneGiven) {
  ASSERT_EQ(setenv("VORMIX_HARNESS_KEPT", "kept", 1), 0);
  ASSERT_EQ(setenv("VORMIX_HARNESS_GONE", "gone", 1), 0);
  Launch l;
  l.argv = {"/usr/bin/env"};
  // A bare name removes the variable, while NAME=value adds it or replaces the inherited one.
  l.env = {"VORMIX_HARNESS_GONE", "VORMIX_HARNESS_SET=set", "VORMIX_HARNESS_KEPT=changed"};
  const std::string changed = run_child(l).out;
  // The newlines on both sides make this match a whole entry, not part of a longer name or value.
  EXPECT_NE(changed.find("\nVORMIX_HARNESS_SET=set\n"), std::string::npos) << changed;
  EXPECT_NE(changed.find("\nVORMIX_HARNESS_KEPT=changed\n"), std::string::npos) << changed;
  EXPECT_EQ(changed.find("VORMIX_HARNESS_GONE"), std::string::npos) << changed;
  EXPECT_NE(changed.find("\nPATH="), std::string::npos) << "the rest is inherited: " << changed;

  // Now env is the whole environment. The program is env itself and not a shell, since a shell may
  // add variables of its own.
  l.inherit_env = false;
  l.env = {"A=1", "B=two words"};
  EXPECT_EQ(run_child(l).out, "A=1\nB=two words\n");
  // setenv changed the test process itself, so later tests would inherit these.
  unsetenv("VORMIX_HARNESS_KEPT");
  unsetenv("VORMIX_HARNESS_GONE");
}

TEST(ChildProcess, RunsInTheWorkingFolderGiven) {
  const ScratchDir dir("child-folder");
  Launch l;
  l.argv = {"/bin/pwd"};
  l.dir = dir.path;
  // pwd can report the folder with symbolic links resolved, so the expected path is made canonical
  // too.
  EXPECT_EQ(run_child(l).out, fs::canonical(dir.path).string() + "\n");
}

TEST(ChildProcess, OneThatDoesNotEndInTimeIsKilledAndCalledHung) {
  Launch l;
  l.argv = {"/bin/sleep", "60"};
  const Outcome o = run_child(l, std::chrono::milliseconds(200));
  EXPECT_TRUE(o.hung);
  EXPECT_EQ(o.status, 128 + SIGKILL);

  // The same child is now taken through the separate steps: the wait runs out and returns no
  // value, then stop_child ends the child and fills in its status.
  Child c = start_child(l);
  ASSERT_GT(c.pid, 0);
  EXPECT_FALSE(wait_child(c, std::chrono::milliseconds(50)).has_value());
  stop_child(c);
  EXPECT_EQ(c.status, 128 + SIGKILL);
  // Signal 0 sends nothing and only asks whether the process exists. A dead child that nobody has
  // waited for still counts as existing, so a failure here shows it was collected.
  EXPECT_NE(::kill(c.pid, 0), 0) << "reaped";
}

// Another user gets a copy of the program it can reach, wherever this tree lies.
TEST(ChildProcess, AnotherUserRunsACopyOfTheProgramItCanReach) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const fs::path copy = program_for(NOBODY);
  EXPECT_NE(copy, fs::path(VORMIX_BINARY));
  // Opening a file needs search permission on each folder above it, so one closed folder on the
  // way up would keep the other user out.
  for (fs::path p = copy.parent_path(); p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_NE(st.st_mode & S_IXOTH, 0u) << p << " cannot be entered by others";
  }
  EXPECT_EQ(fs::file_size(copy), fs::file_size(VORMIX_BINARY));

  const Outcome version = run_program({"--version"}, {{"PATH", "/usr/bin:/bin"}}, NOBODY);
  EXPECT_EQ(version.status, 0) << version.err;
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(version.out.rfind("vormix ", 0), 0u) << version.out;
  Launch id;
  id.argv = {"/usr/bin/id", "-u"};
  id.user = NOBODY;
  EXPECT_EQ(run_child(id).out, "65534\n");
}

TEST(ScratchDir, EachIsNewAndEmptyAndGoesWithAllItHolds) {
  fs::path first, second;
  {
    const ScratchDir a("scratch"), b("scratch");
    first = a.path;
    second = b.path;
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_empty(first));
    // With a file inside, a plain rmdir would fail, so the removal has to take the contents too.
    write_file(a / "file", "x");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(ScratchDir, ALockedTreeIsRemovedWithoutFollowingLinks) {
  // Declared in the outer scope so that it outlives the locked folder, whose removal is what could
  // damage it.
  const ScratchDir outside("scratch-outside");
  write_file(outside / "precious", "stays");
  fs::path top;
  {
    const ScratchDir a("scratch-locked");
    top = a.path;
    fs::create_directories(a / "locked" / "deeper");
    write_file(a / "locked" / "deeper" / "file", "x");
    fs::create_directory_symlink(outside.path, a / "locked" / "link");
    // Without write permission on a folder, its owner can neither add nor remove entries. The file
    // and the link must therefore exist before this, and the removal has to restore the permission
    // first.
    fs::permissions(a / "locked" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(a / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(top));
  EXPECT_EQ(contents(outside / "precious"), "stays");
}

TEST(Words, SplitsALineAtItsSpaces) {
  // The parentheses around the vector keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(words("--headless --seed 1"), (std::vector<std::string>{"--headless", "--seed", "1"}));
  EXPECT_EQ(words("  a   b "), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(words("").empty());
}

}  // namespace
}  // namespace vormix::testing
