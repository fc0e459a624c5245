// The vormix program against every bad input a player can hand it: malformed options and
// values, DOS directories that are missing or unreadable, VORMIX.EXE files that are empty, too
// short, read-only, someone else's, directories, devices, links or pipes, replays that never end,
// and data directories that cannot hold a score. It never crashes, never hangs and never damages
// VORMIX.EXE.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/dos_directory.h"

namespace {
namespace fs = std::filesystem;
using vormix::testing::contents;
using vormix::testing::Outcome;
using vormix::testing::write_file;

// Used as user and as group number when the tests run as root and need a user whom permission bits
// still bind.
constexpr uid_t NOBODY = 65534;
// Looked for on standard output in the cases marked Screen::notice, where a game was played.
constexpr const char* NOTICE = "THANK YOU FOR PLAYING VORMIX MAN";
constexpr const char* NOT_FOUND = "Please run VORMIX MAN from directory in which VORMIX.EXE is located";
// Looked for on standard error, in first runs whose data directory cannot be used. Those runs
// still end with status 0.
constexpr const char* NOT_KEPT = "scores will not be kept";

// What a path is, as far as a run could have changed it.
struct Snapshot {
  // An absent path keeps this type, so a path that exists neither before nor after the run
  // compares equal. The case that records more than a week uses this to show that a refused run
  // made no r.vrp.
  fs::file_type type = fs::file_type::not_found;
  std::string link;
  // Compared for regular files of any size, so a file too large for its bytes to be read is still
  // checked by length and time.
  uintmax_t size = 0;
  // Taken to the nanosecond, so rewriting a file with the very same bytes still counts as a
  // change.
  timespec modified{};
  std::string bytes;  // files up to 1 MB
  // For directories: a temporary file left behind in one of them changes this count.
  size_t entries = 0;
  // timespec has no comparison of its own, so every field is compared by hand. A field added to
  // the struct must be added here too, or its changes go unseen.
  bool operator==(const Snapshot& o) const {
    return type == o.type && link == o.link && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && bytes == o.bytes && entries == o.entries;
  }
};

// Nothing here throws: a step that fails leaves its field at a value that a second failing
// snapshot gives again. Pipes and devices are never opened, since opening a pipe that nobody
// writes would block the test itself.
Snapshot snapshot(const fs::path& p) {
  Snapshot s;
  std::error_code ec;
  // The link itself is described, not its target, so a link that the run replaced with a regular
  // file shows as a change of type.
  s.type = fs::symlink_status(p, ec).type();
  struct stat st {};
  // lstat gives the time of the link itself, in keeping with the type taken above.
  if (lstat(p.c_str(), &st) == 0) s.modified = st.st_mtim;
  if (s.type == fs::file_type::symlink) s.link = fs::read_symlink(p, ec).string();
  if (s.type == fs::file_type::regular) {
    s.size = fs::file_size(p, ec);
    // The limit keeps the VORMIX.EXE of more than 4 GiB from being read into memory. A failed
    // file_size returns the largest value of its type and so skips the read as well.
    if (s.size <= (1u << 20)) {
      std::ifstream in(p, std::ios::binary);
      s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  // The error-code forms end the loop on a directory that cannot be read, instead of throwing out
  // of the test.
  if (s.type == fs::file_type::directory)
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) ++s.entries;
  return s;
}

// One case's own directory: DOS/ with a fresh VORMIX.EXE holding 0, HOME/, and room for more.
struct Sandbox {
  fs::path base, dos, home;
  // Set-ups change this before the run: they add XDG_DATA_HOME to move the user data directory, or
  // erase HOME to take it away.
  std::map<std::string, std::string> env;
  std::vector<fs::path> kept;  // paths the run must leave exactly as they were
  // The test takes this path out of kept before the snapshots, so a set-up need not do so. The
  // file may be absent until the run makes it.
  std::optional<fs::path> scored;  // the program file the run must write its new word into
  // A set-up may fill this in when a step needs root. The case is then dropped before the run and
  // listed at the end of the test.
  std::string skip;  // why this case cannot be made here
};

// What standard output must hold. none means exactly nothing; the other two ask for a piece of the
// text, whatever stands around it.
enum class Screen { none, notice, not_found };
// unprivileged becomes NOBODY only when the tests run as root, since an ordinary user is already
// bound by permission bits. someone_else needs a user other than the file's owner, so without root
// the case is skipped.
enum class Who { self, unprivileged, someone_else };

// The rows of the table fill these members by position, and those that need no set-up stop after
// screen. A new member therefore belongs at the end, with a default value.
struct Case {
  const char* what;
  std::vector<std::string> args;  // "{dos}" and "{base}" stand for the sandbox's paths
  // In this table status 2 goes together with Screen::none, as the program refuses before it
  // plays. Cases that get as far as a screen end in 0 or 1.
  int status;
  // May hold the same placeholders as args. Control characters are written here in the escaped
  // form that the program prints, such as a backslash, x1b for ESC.
  const char* err;  // a piece of the one line on stderr, or "" for nothing at all
  Screen screen;
  // Runs once the sandbox is complete but before the snapshots, so whatever it builds belongs to
  // the state the run must preserve.
  std::function<void(Sandbox&)> setup = nullptr;
  Who who = Who::self;
  std::function<void(const Sandbox&)> after = nullptr;  // more checks once the run is over
};

// A short one-player game that eats two dots and is ended by --frames: the score, 2 tens, beats
// the word 0 in a fresh sandbox's VORMIX.EXE.
std::vector<std::string> play(std::vector<std::string> more = {"--dir", "{dos}"}) {
  // The fixed seed, the one key and the frame limit make the game repeatable. Changing any of them
  // may change the score of 2 that the expected messages, dumps and file bytes rely on. Callers
  // that pass their own list must name --dir again; play({}) leaves it out on purpose to get a
  // first run.
  std::vector<std::string> a = {"--headless", "--seed", "1234", "--start", "1", "--keys", "10:left", "--frames", "500"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}
std::vector<std::string> headless(std::vector<std::string> more) {
  // Put in front, so that an option under test can stay last. With --headless behind it, a lone
  // --seed would be followed by an option instead of by nothing.
  more.insert(more.begin(), "--headless");
  return more;
}

// Has to be called from a set-up: snapshots are taken right after it, and paths added later would
// have none.
void keep(Sandbox& s, const fs::path& p) { s.kept.push_back(p); }
// Changes only the content. The path stays among the kept ones, so the run must still leave the
// new bytes alone unless the set-up also names the file as scored.
void as_program_file(Sandbox& s, const std::string& bytes) { write_file(s.dos / "VORMIX.EXE", bytes); }
void replace_program_file(Sandbox& s, const std::function<void(const fs::path&)>& make) {
  // The old file has to go first, because mkfifo, mknod and create_directory do not replace an
  // existing file.
  fs::remove(s.dos / "VORMIX.EXE");
  make(s.dos / "VORMIX.EXE");
}

// The run's recording {base}/r.vrp found no VORMIX.EXE, and plays back to its end.
void recorded_without_program_file(const Sandbox& s) {
  // The line breaks on both sides make this match a whole line, not the beginning of a longer one.
  EXPECT_NE(contents(s.base / "r.vrp").find("\nhigh-score none\n"), std::string::npos) << contents(s.base / "r.vrp");
  // The replay gets no --dir, so the missing program file has to come from the recording. Playing
  // it back ends with 0, although the recorded run itself ended with 1.
  const Outcome o = vormix::testing::run_program({"--headless", "--play", (s.base / "r.vrp").string()}, s.env);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find(NOT_FOUND), std::string::npos);
}

// The run's state dump {base}/d.json and the word it says was saved, null for none.
void dumped_saved_word(const Sandbox& s, std::optional<int16_t> saved) {
  std::ifstream in(s.base / "d.json");
  // With exceptions turned off, text that is no JSON gives a discarded value, which the next check
  // reports as not being an object.
  const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
  // ASSERT leaves only this helper. The calling test goes on with its remaining checks and cases.
  ASSERT_TRUE(state.is_object());
  ASSERT_TRUE(state.contains("high_score_saved"));
  // Null is expected when the best could not be stored. The file needs no look here, since the
  // kept paths are compared by the test itself.
  if (!saved) {
    EXPECT_TRUE(state["high_score_saved"].is_null()) << state["high_score_saved"];
    return;
  }
  EXPECT_EQ(state["high_score_saved"], *saved);
  const std::string file = contents(s.dos / "VORMIX.EXE");
  // Guards the subtraction below, which would wrap round to a huge index for a file of fewer than
  // two bytes.
  ASSERT_GE(file.size(), 2u);
  // The word is stored low byte first: bytes 02 00 give 2 | 0 << 8 = 2. The casts to uint8_t keep
  // a byte of 0x80 or more from turning negative and filling the upper bits.
  EXPECT_EQ(static_cast<uint8_t>(file[file.size() - 2]) | static_cast<uint8_t>(file.back()) << 8, *saved);
  // The dump shows the moment the run was cut: the game under way, its score not yet the high score.
  EXPECT_EQ(state["phase"], "game");
  EXPECT_EQ(state["high_score"], 0);
}

// Outputs written over old files of 100000 bytes: each whole, the old mode kept, nothing else
// left beside them.
void replaced_outputs(const Sandbox& s) {
  // rfind with start position 0 can match only at the very beginning, so this tests for a prefix
  // without searching the whole text.
  EXPECT_EQ(contents(s.base / "r.vrp").rfind("VORMIX-REPLAY ", 0), 0u);
  // The final line closes a replay, so finding it shows that the recording was finished and not
  // merely begun.
  EXPECT_NE(contents(s.base / "r.vrp").find("\nfinal "), std::string::npos);
  // Any of the old x characters left behind the new text would make the parse fail, which is how
  // an overwrite in place by a shorter dump would show.
  EXPECT_FALSE(nlohmann::json::parse(contents(s.base / "d.json"), nullptr, false).is_discarded());
  EXPECT_EQ(contents(s.base / "s.png").rfind("\x89PNG", 0), 0u);
  // The set-up gave the old file this mode, owner read and write alone. A replacement made with
  // default permissions would normally open it to others.
  EXPECT_EQ(fs::status(s.base / "d.json").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(s.base)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted before the comparison. Capitals sort
  // before small letters, which puts DOS first. A temporary file left beside the outputs would
  // appear as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DOS", "d.json", "home", "r.vrp", "s.png"}));
}

const std::vector<Case>& cases() {
  // Built once, on the first call. The rows share no state: each set-up works on the sandbox
  // passed to it, so cases can be moved or added freely.
  static const std::vector<Case> all = {
      // Malformed options and values: exit status 2, one line naming what is wrong, nothing run.
      {"--seed without a value", headless({"--seed"}), 2, "--seed", Screen::none},
      {"--seed not a number", headless({"--seed", "x"}), 2, "--seed", Screen::none},
      {"--seed below 0", headless({"--seed", "-1"}), 2, "--seed", Screen::none},
      {"--seed above 65535", headless({"--seed", "65536"}), 2, "--seed", Screen::none},
      {"--seed a fraction", headless({"--seed", "1.5"}), 2, "--seed", Screen::none},
      {"--seed empty", headless({"--seed", ""}), 2, "--seed", Screen::none},
      {"--seed twice", headless({"--seed", "1", "--seed", "2"}), 2, "--seed", Screen::none},
      {"--seed followed by an option", headless({"--seed", "--frames", "5"}), 2, "--seed", Screen::none},
      {"--frames below 0", headless({"--frames", "-1"}), 2, "--frames", Screen::none},
      {"--frames not a number", headless({"--frames", "1e3"}), 2, "--frames", Screen::none},
      {"--frames beyond the limit", headless({"--frames", "1000000000001"}), 2, "--frames", Screen::none},
      {"--start 3", headless({"--start", "3"}), 2, "--start", Screen::none},
      {"--start a word", headless({"--start", "demo"}), 2, "--start", Screen::none},
      {"--keys without a value", headless({"--keys"}), 2, "--keys", Screen::none},
      {"--keys item without a key", headless({"--keys", "10"}), 2, "--keys item \"10\"", Screen::none},
      {"--keys empty key", headless({"--keys", "10:"}), 2, "--keys item \"10:\"", Screen::none},
      {"--keys without a period", headless({"--keys", ":up"}), 2, "--keys item \":up\"", Screen::none},
      {"--keys unknown key", headless({"--keys", "10:nokey"}), 2, "unknown key \"nokey\"", Screen::none},
      {"--keys key in capitals", headless({"--keys", "10:UP"}), 2, "unknown key \"UP\"", Screen::none},
      {"--keys period not a number", headless({"--keys", "x:up"}), 2, "--keys item \"x:up\"", Screen::none},
      {"--keys negative period", headless({"--keys", "-1:up"}), 2, "--keys item \"-1:up\"", Screen::none},
      {"--keys period beyond the limit", headless({"--keys", "1000000000001:up"}), 2, "1000000000001", Screen::none},
      {"--keys period beyond 64 bits", headless({"--keys", "99999999999999999999:up"}), 2, "99999999999999999999",
       Screen::none},
      {"--keys trailing comma", headless({"--keys", "10:up,"}), 2, "--keys list ends with a comma", Screen::none},
      {"--keys empty item", headless({"--keys", "10:up,,20:down"}), 2, "--keys item \"\"", Screen::none},
      {"unknown option", headless({"--bogus"}), 2, "--bogus", Screen::none},
      {"unknown short option", headless({"-x"}), 2, "-x", Screen::none},
      {"flag with a value", headless({"--headless=banana"}), 2, "--headless", Screen::none},
      {"--dir without a value", headless({"--dir"}), 2, "--dir", Screen::none},
      {"--dir followed by an option", headless({"--dir", "--frames", "5"}), 2, "--dir", Screen::none},
      {"--dump-state followed by an option", headless({"--dump-state", "--frames", "5"}), 2, "--dump-state",
       Screen::none},
      {"--screenshot without a value", headless({"--screenshot"}), 2, "--screenshot", Screen::none},
      {"--screenshot empty", play({"--dir", "{dos}", "--screenshot", ""}), 2, "--screenshot: the FILE name is empty",
       Screen::none},
      {"--dump-state empty", play({"--dir", "{dos}", "--dump-state", ""}), 2, "--dump-state: the FILE name is empty",
       Screen::none},
      {"--record empty", play({"--dir", "{dos}", "--record", ""}), 2, "--record: the FILE name is empty", Screen::none},
      {"--play empty", headless({"--play", ""}), 2, "--play: the FILE name is empty", Screen::none},
      {"--play empty, given with =", headless({"--play="}), 2, "--play", Screen::none},
      {"--scale 0", headless({"--scale", "0"}), 2, "--scale", Screen::none},
      {"--aspect unknown", headless({"--aspect", "wide"}), 2, "--aspect", Screen::none},
      {"--volume above 100", headless({"--volume", "101"}), 2, "--volume", Screen::none},
      {"--play beside --seed", headless({"--play", "{base}/x.rep", "--seed", "3"}), 2, "--seed", Screen::none},
      {"--play of a missing file", headless({"--play", "{base}/none.rep"}), 2, "none.rep: No such file or directory",
       Screen::none},
      {"--play of a missing file whose name holds escape sequences", headless({"--play", "{base}/a\x1b]0;x\x07\x1b[2J"}),
       2, "a\\x1b]0;x\\x07\\x1b[2J: No such file or directory", Screen::none},
      {"--play of a link to itself", headless({"--play", "{base}/loop.rep"}), 2, "Too many levels of symbolic links",
       Screen::none, [](Sandbox& s) { fs::create_symlink("loop.rep", s.base / "loop.rep"); }},
      {"--play of a directory", headless({"--play", "{base}"}), 2, "Is a directory", Screen::none},
      {"--play of a named pipe nobody writes", headless({"--play", "{base}/pipe"}), 2, "pipe: not a regular file",
       Screen::none,
       [](Sandbox& s) {
         // Opening a pipe for reading blocks until somebody writes, so the program has to judge it
         // by type. A run that opened it would count as hung.
         mkfifo((s.base / "pipe").c_str(), 0644);
         keep(s, s.base / "pipe");
       }},
      {"--play of a replay with escape sequences in it", headless({"--play", "{base}/esc.rep"}), 2,
       "unknown item \"\\x1b]0;owned\\x07\\x1b[2J\"", Screen::none,
       [](Sandbox& s) { write_file(s.base / "esc.rep", "VORMIX-REPLAY 1\n\x1b]0;owned\x07\x1b[2J\n"); }},
      {"--play of 86 bytes claiming 10^12 display periods", headless({"--play", "{base}/long.rep"}), 2,
       "line 5: \"final\" at retrace 1000000000000: a replay ends by retrace 36288000", Screen::none,
       [](Sandbox& s) {
         write_file(s.base / "long.rep",
                    "VORMIX-REPLAY 1\nseed 1\nstart title\nhigh-score 10\nfinal 1000000000000 0123456789abcdef\n");
       }},
      {"--play of a replay with a key past a week", headless({"--play", "{base}/late.rep"}), 2,
       "bad stamp \"36288001\": a replay ends by retrace 36288000", Screen::none,
       [](Sandbox& s) {
         // One past the limit. 36288000 divided by the 604800 seconds of a week is 60 display
         // periods a second.
         write_file(s.base / "late.rep", "VORMIX-REPLAY 1\nseed 1\nhigh-score 10\nkey 36288001 1c 0d\n");
       }},
      {"--record of more than a week", headless({"--dir", "{dos}", "--record", "{base}/r.vrp", "--frames", "36288001"}), 2,
       "--record: a replay ends by display period 36288000", Screen::none,
       [](Sandbox& s) { s.kept.push_back(s.base / "r.vrp"); }},
      {"--play of a text that is no replay", headless({"--play", "{base}/bad.rep"}), 2, "bad.rep: line 1",
       Screen::none, [](Sandbox& s) { write_file(s.base / "bad.rep", "VORMIX-REPLAY 9\n"); }},
      {"--play of endless zeros", headless({"--play", "/dev/zero"}), 2, "/dev/zero: not a regular file", Screen::none},
      {"--play of a replay over 64 MiB", headless({"--play", "{base}/long.rep"}), 2, "longer than 64 MiB",
       Screen::none,
       [](Sandbox& s) {
         std::ofstream out(s.base / "long.rep", std::ios::binary);
         out << "VORMIX-REPLAY 1\n";
         // One mark, 4094 dashes and a line break make 4096 bytes a line, and comment lines keep
         // the file valid apart from its size.
         const std::string comment = "#" + std::string(4094, '-') + "\n";
         // 64 MiB / 4096 = 16384, and the <= writes one line more, so the file passes the limit by
         // that line and the header.
         for (size_t n = 0; n <= (size_t{64} << 20) / comment.size(); ++n) out << comment;
       }},
      {"--record into a directory", play({"--dir", "{dos}", "--record", "{base}"}), 2, "--record", Screen::none},

      // Outputs that cannot be written, known before the run: nothing runs, status 2.
      {"--screenshot into a missing directory", play({"--dir", "{dos}", "--screenshot", "{base}/no/a.png"}), 2,
       "--screenshot {base}/no/a.png: No such file or directory", Screen::none},
      {"--dump-state onto a device", play({"--dir", "{dos}", "--dump-state", "/dev/full"}), 2,
       "--dump-state /dev/full: not a regular file", Screen::none},
      {"--record onto a named pipe", play({"--dir", "{dos}", "--record", "{base}/pipe"}), 2,
       "--record {base}/pipe: not a regular file", Screen::none,
       [](Sandbox& s) {
         // Opening a pipe for writing would likewise block, here for want of a reader, so the
         // refusal has to come before the open.
         mkfifo((s.base / "pipe").c_str(), 0644);
         keep(s, s.base / "pipe");
       }},
      {"--record into a directory not writable", play({"--dir", "{dos}", "--record", "{base}/ro/r.vrp"}), 2,
       "cannot write in {base}/ro (Permission denied)", Screen::none,
       [](Sandbox& s) {
         fs::create_directory(s.base / "ro");
         // Everyone may enter and list the directory but nobody may write in it. Root would ignore
         // these bits, hence the unprivileged user for this case.
         fs::permissions(s.base / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         // A trial file made there, even one removed again, would alter the directory's
         // modification time.
         keep(s, s.base / "ro");
       },
       Who::unprivileged},
      {"--dump-state through a link to itself", play({"--dir", "{dos}", "--dump-state", "{base}/loop"}), 2,
       "Too many levels of symbolic links", Screen::none,
       [](Sandbox& s) { fs::create_symlink("loop", s.base / "loop"); }},

      // Outputs that would replace what they must not: refused before the run, status 2.
      {"--record aimed at VORMIX.EXE", play({"--dir", "{dos}", "--record", "{dos}/VORMIX.EXE"}), 2,
       "--record {dos}/VORMIX.EXE: it is VORMIX.EXE of the DOS directory", Screen::none},
      {"--dump-state aimed at vormix.exe in small letters", play({"--dir", "{dos}", "--dump-state", "{dos}/vormix.exe"}),
       2, "it is VORMIX.EXE of the DOS directory", Screen::none,
       [](Sandbox& s) {
         fs::rename(s.dos / "VORMIX.EXE", s.dos / "vormix.exe");
         // The list is replaced, not extended, because the name that the test put into it has just
         // been renamed away.
         s.kept = {s.dos / "vormix.exe"};
       }},
      {"--screenshot through a link to VORMIX.EXE", play({"--dir", "{dos}", "--screenshot", "{base}/shot.png"}), 2,
       "--screenshot {base}/shot.png: it is VORMIX.EXE of the DOS directory", Screen::none,
       [](Sandbox& s) {
         // The output path neither lies in the DOS directory nor looks like the program file, so
         // comparing names is not enough to refuse it.
         fs::create_symlink(s.dos / "VORMIX.EXE", s.base / "shot.png");
         // The link is kept as well as its target: replacing the link with a picture would leave
         // VORMIX.EXE whole but still be a change.
         keep(s, s.base / "shot.png");
       }},
      {"--dump-state at a hard link of VORMIX.EXE", play({"--dir", "{dos}", "--dump-state", "{base}/hard"}), 2,
       "it is VORMIX.EXE of the DOS directory", Screen::none,
       [](Sandbox& s) { fs::create_hard_link(s.dos / "VORMIX.EXE", s.base / "hard"); }},
      {"--record over the replay being played", headless({"--play", "{base}/r.vrp", "--record", "{base}/r.vrp"}), 2,
       "--record {base}/r.vrp: it is the replay being played", Screen::none,
       [](Sandbox& s) {
         // A valid recording is used so that the name given twice is the reason left for refusing
         // the run.
         fs::copy_file(std::string(VORMIX_TEST_DATA) + "/replays/two_players.vrp", s.base / "r.vrp");
         keep(s, s.base / "r.vrp");
       }},
      {"--record and --dump-state into one new file",
       play({"--dir", "{dos}", "--record", "{base}/out", "--dump-state", "{base}/./out"}), 2,
       "--dump-state {base}/./out: the same file as --record", Screen::none},
      {"--dump-state and --screenshot into one old file",
       play({"--dir", "{dos}", "--dump-state", "{base}/out", "--screenshot", "{base}/link"}), 2,
       "--screenshot {base}/link: the same file as --dump-state", Screen::none,
       [](Sandbox& s) {
         write_file(s.base / "out", "old");
         // The target is relative to the link's own directory, so both names lead to the same
         // existing file. The case before it covers two spellings of a file that does not exist
         // yet.
         fs::create_symlink("out", s.base / "link");
         keep(s, s.base / "out");
       }},
      {"outputs over old files are replaced whole", 
       play({"--dir", "{dos}", "--record", "{base}/r.vrp", "--dump-state", "{base}/d.json", "--screenshot",
             "{base}/s.png"}),
       0, "", Screen::notice,
       [](Sandbox& s) {
         // The old content is long and holds no valid output, so remains of it are easy to tell
         // from what the run wrote.
         for (const char* name : {"r.vrp", "d.json", "s.png"}) write_file(s.base / name, std::string(100000, 'x'));
         // A mode that differs from the usual default, so that replaced_outputs can tell whether
         // it was carried over.
         fs::permissions(s.base / "d.json", fs::perms::owner_read | fs::perms::owner_write);
         s.scored = s.dos / "VORMIX.EXE";
       },
       Who::self, replaced_outputs},

      // The settings file named with --config, when it is no settings file: refused in one line
      // saying why, status 2, before anything runs. At the default path the same is one warning
      // and the game plays.
      {"--config a named pipe", play({"--dir", "{dos}", "--config", "{base}/fifo"}), 2,
       "/fifo: a named pipe, not a regular file", Screen::none,
       [](Sandbox& s) { mkfifo((s.base / "fifo").c_str(), 0644); }},
      {"--config a directory", play({"--dir", "{dos}", "--config", "{base}"}), 2, "a directory, not a file",
       Screen::none},
      {"--config /dev/zero", play({"--dir", "{dos}", "--config", "/dev/zero"}), 2,
       "--config /dev/zero: a device, not a regular file", Screen::none},
      {"--config a sparse file of 1 GB", play({"--dir", "{dos}", "--config", "{base}/big.conf"}), 2,
       "larger than 256 KB", Screen::none,
       [](Sandbox& s) {
         // The file starts as proper settings, which leaves its size as the thing to refuse.
         write_file(s.base / "big.conf", "[window]\n");
         // Extending a file this way normally leaves a hole, so the gigabyte takes hardly any disk
         // space.
         fs::resize_file(s.base / "big.conf", uintmax_t{1} << 30);
       }},
      {"--config a link to itself", play({"--dir", "{dos}", "--config", "{base}/loop.conf"}), 2,
       "loop.conf: Too many levels of symbolic links", Screen::none,
       [](Sandbox& s) { fs::create_symlink(s.base / "loop.conf", s.base / "loop.conf"); }},
      {"--config of VORMIX.EXE", play({"--dir", "{dos}", "--config", "{dos}/VORMIX.EXE"}), 2, "not a text file",
       Screen::none},
      {"--print-config of a named pipe", headless({"--print-config", "--config", "{base}/fifo"}), 2,
       "a named pipe, not a regular file", Screen::none,
       [](Sandbox& s) { mkfifo((s.base / "fifo").c_str(), 0644); }},
      {"settings file a named pipe", play(), 0, "vormix.conf: a named pipe, not a regular file; using the defaults",
       Screen::notice,
       [](Sandbox& s) {
         fs::create_directories(s.home / ".config" / "vormix-man");
         // This is the default settings path under the sandbox's HOME. Unlike the same pipe named
         // with --config, it costs one warning and the game is played.
         mkfifo((s.home / ".config" / "vormix-man" / "vormix.conf").c_str(), 0644);
         s.scored = s.dos / "VORMIX.EXE";
       }},
      {"settings file a directory", play(), 0, "vormix.conf: a directory, not a file; using the defaults",
       Screen::notice,
       [](Sandbox& s) {
         // The last part of the path is the settings file's own name, so this makes the directory
         // that stands in its place.
         fs::create_directories(s.home / ".config" / "vormix-man" / "vormix.conf");
         s.scored = s.dos / "VORMIX.EXE";
       }},
      {"settings file with escape sequences", play(), 0,
       "vormix.conf:2: no setting \"\\x1b]0;owned\\x07\\x1b[2J\" in [window]; ignored", Screen::notice,
       [](Sandbox& s) {
         fs::create_directories(s.home / ".config" / "vormix-man");
         // The bad name stands on the second line, which is why the message says vormix.conf:2.
         // Its ESC and BEL bytes must reach the terminal spelled out, not raw.
         write_file(s.home / ".config" / "vormix-man" / "vormix.conf", "[window]\n\x1b]0;owned\x07\x1b[2J = 1\n");
         s.scored = s.dos / "VORMIX.EXE";
       }},

      // The DOS directory.
      {"--dir missing", play({"--dir", "{base}/none"}), 2, "no such directory", Screen::none},
      {"--dir empty", play({"--dir", ""}), 2, "--dir: the DIR name is empty", Screen::none},
      {"--dir a file", play({"--dir", "{dos}/VORMIX.EXE"}), 2, "not a directory", Screen::none},
      {"--dir missing, its name holding escape sequences", play({"--dir", "{base}/\x1b[2J\x1b]0;x\x07"}), 2,
       "--dir {base}/\\x1b[2J\\x1b]0;x\\x07: no such directory", Screen::none},
      {"--record into a missing directory, its name holding escape sequences",
       play({"--dir", "{dos}", "--record", "{base}/\x1b[2J/r.vrp"}), 2,
       "--record {base}/\\x1b[2J/r.vrp: No such file or directory", Screen::none},
      {"--dir a link to itself", play({"--dir", "{base}/loop"}), 2, "--dir {base}/loop: Too many levels of symbolic links",
       Screen::none, [](Sandbox& s) { fs::create_symlink("loop", s.base / "loop"); }},
      {"--dir unreadable", play(), 2, "cannot read it", Screen::none,
       [](Sandbox& s) { fs::permissions(s.dos, fs::perms::none); }, Who::unprivileged},
      {"--dir a link to the DOS directory", play({"--dir", "{base}/link"}), 0, "", Screen::notice,
       [](Sandbox& s) {
         fs::create_directory_symlink(s.dos, s.base / "link");
         // The real path is named here, as the word must arrive in the directory behind the link.
         s.scored = s.dos / "VORMIX.EXE";
       }},

      // VORMIX.EXE: never damaged, never written through a link out of the DOS directory.
      {"VORMIX.EXE as it should be", play(), 0, "", Screen::notice,
       [](Sandbox& s) { s.scored = s.dos / "VORMIX.EXE"; }},
      {"vormix.exe in small letters", play(), 0, "", Screen::notice,
       [](Sandbox& s) {
         fs::rename(s.dos / "VORMIX.EXE", s.dos / "vormix.exe");
         // The word must go into the file under the name it already has. The path in capitals
         // stays among the kept ones, so it must still be absent after the run.
         s.scored = s.dos / "vormix.exe";
       }},
      {"VORMIX.EXE of another program", play(), 0, "", Screen::notice,
       [](Sandbox& s) {
         std::string bytes(5000, '\0');
         // Gives a varied pattern in the range 0 to 250: byte 1 is 7919 % 251 = 138 and byte 2 is
         // 25. The comparison at the end would therefore notice shifted or altered bytes, which a
         // file of zeros could hide.
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
         // The last two bytes hold the best score. Set to 0, they let the game's 2 beat it, so
         // this file too must receive the new word.
         bytes[bytes.size() - 2] = bytes[bytes.size() - 1] = 0;
         as_program_file(s, bytes);
         s.scored = s.dos / "VORMIX.EXE";
       }},
      {"VORMIX.EXE missing", play(), 1, "no readable VORMIX.EXE in", Screen::not_found, [](Sandbox& s) { fs::remove(s.dos / "VORMIX.EXE"); }},
      {"VORMIX.EXE of 0 bytes", play(), 0, "", Screen::notice, [](Sandbox& s) { as_program_file(s, ""); }},
      {"VORMIX.EXE of 1 byte", play(), 0, "", Screen::notice, [](Sandbox& s) { as_program_file(s, "M"); }},
      {"VORMIX.EXE beyond 4 GiB", play(), 0, "", Screen::notice,
       [](Sandbox& s) { fs::resize_file(s.dos / "VORMIX.EXE", (uintmax_t{1} << 32) + 2); }},
      {"VORMIX.EXE read-only", play(), 1, "best score 2 not kept: {dos}/VORMIX.EXE: Permission denied", Screen::notice,
       [](Sandbox& s) { fs::permissions(s.dos / "VORMIX.EXE", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); }},
      {"VORMIX.EXE unreadable", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) { fs::permissions(s.dos / "VORMIX.EXE", fs::perms::none); }, Who::unprivileged},
      {"VORMIX.EXE of another owner, not writable", play(), 1, "best score 2 not kept", Screen::notice,
       [](Sandbox& s) {
         // An ordinary user cannot give a file away. The skip text makes the test drop the case
         // instead of running it with the wrong owner.
         if (chown((s.dos / "VORMIX.EXE").c_str(), NOBODY, NOBODY) != 0) s.skip = "only root can give a file away";
         fs::permissions(s.dos / "VORMIX.EXE", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"VORMIX.EXE of another owner, writable by that owner only", play(), 1, "best score 2 not kept", Screen::notice,
       nullptr, Who::someone_else},
      {"VORMIX.EXE holding a higher best is left alone", play(), 0, "", Screen::notice,
       [](Sandbox& s) { as_program_file(s, vormix::frontend::fresh_program_file(100)); }},
      {"VORMIX.EXE holding the run's own best is left alone", play({"--dir", "{dos}", "--dump-state", "{base}/d.json"}),
       0, "", Screen::notice, [](Sandbox& s) { as_program_file(s, vormix::frontend::fresh_program_file(2)); }, Who::self,
       [](const Sandbox& s) {
         const auto state = nlohmann::json::parse(contents(s.base / "d.json"), nullptr, false);
         // The stored 2 equals the run's 2, so nothing has to be written and the file must stay
         // untouched. The dump still reports 2, not null: null stands for a best that the file
         // does not hold.
         EXPECT_EQ(state["high_score_saved"], 2) << "the file holds the run's word";
       }},
      {"VORMIX.EXE a directory", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::remove(s.dos / "VORMIX.EXE");
         // A directory under the program file's name exists and can be opened, so a mere test for
         // existence would not tell it from a file.
         fs::create_directory(s.dos / "VORMIX.EXE");
       }},
      {"VORMIX.EXE a named pipe", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::remove(s.dos / "VORMIX.EXE");
         // The run must report the pipe as unreadable without waiting for a writer. It stays among
         // the kept paths, so it must also still be a pipe afterwards.
         mkfifo((s.dos / "VORMIX.EXE").c_str(), 0644);
       }},
      {"VORMIX.EXE a named pipe, recorded", play({"--dir", "{dos}", "--record", "{base}/r.vrp"}), 1, "no readable VORMIX.EXE in",
       Screen::not_found,
       [](Sandbox& s) { replace_program_file(s, [](const fs::path& p) { mkfifo(p.c_str(), 0644); }); }, Who::self,
       recorded_without_program_file},
      {"VORMIX.EXE a directory, recorded", play({"--dir", "{dos}", "--record", "{base}/r.vrp"}), 1, "no readable VORMIX.EXE in",
       Screen::not_found, [](Sandbox& s) { replace_program_file(s, [](const fs::path& p) { fs::create_directory(p); }); },
       Who::self, recorded_without_program_file},
      {"VORMIX.EXE a device node, recorded", play({"--dir", "{dos}", "--record", "{base}/r.vrp"}), 1, "no readable VORMIX.EXE in",
       Screen::not_found,
       [](Sandbox& s) {
         replace_program_file(s, [&](const fs::path& p) {
           // Character device 1, 3 is /dev/null on Linux, which reads as empty. An empty regular
           // file is accepted in this table, so the device has to be turned down for its type. The
           // lambda captures the sandbox by reference to be able to set skip.
           if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) s.skip = "only root can make a device node";
         });
       },
       Who::self, recorded_without_program_file},
      {"--dump-state of a game cut short", play({"--dir", "{dos}", "--dump-state", "{base}/d.json"}), 0, "",
       Screen::notice, [](Sandbox& s) { s.scored = s.dos / "VORMIX.EXE"; }, Who::self,
       [](const Sandbox& s) { dumped_saved_word(s, 2); }},
      {"--dump-state with VORMIX.EXE read-only", play({"--dir", "{dos}", "--dump-state", "{base}/d.json"}), 1,
       "best score 2 not kept", Screen::notice,
       [](Sandbox& s) { fs::permissions(s.dos / "VORMIX.EXE", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); },
       Who::self, [](const Sandbox& s) { dumped_saved_word(s, std::nullopt); }},
      {"--dump-state with VORMIX.EXE missing", play({"--dir", "{dos}", "--dump-state", "{base}/d.json"}), 1, "no readable VORMIX.EXE in",
       Screen::not_found, [](Sandbox& s) { fs::remove(s.dos / "VORMIX.EXE"); }, Who::self,
       [](const Sandbox& s) { dumped_saved_word(s, std::nullopt); }},
      {"VORMIX.EXE a link out of the DOS directory", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::rename(s.dos / "VORMIX.EXE", s.base / "OUTSIDE.EXE");
         // The link has an absolute target outside DOS. The path VORMIX.EXE itself is still kept,
         // so the run may not swap the link for a fresh file either.
         fs::create_symlink(s.base / "OUTSIDE.EXE", s.dos / "VORMIX.EXE");
         // The outside file would otherwise go unchecked, as the snapshot of a link records its
         // text and not the content behind it.
         keep(s, s.base / "OUTSIDE.EXE");
       }},
      {"VORMIX.EXE a relative link out of the DOS directory", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::rename(s.dos / "VORMIX.EXE", s.base / "OUTSIDE.EXE");
         // The same escape by a relative path: it is resolved from DOS, so one step up reaches the
         // sandbox's base directory.
         fs::create_symlink("../OUTSIDE.EXE", s.dos / "VORMIX.EXE");
         keep(s, s.base / "OUTSIDE.EXE");
       }},
      {"VORMIX.EXE a link to a file of the DOS directory", play(), 0, "", Screen::notice,
       [](Sandbox& s) {
         fs::rename(s.dos / "VORMIX.EXE", s.dos / "GAME.BIN");
         fs::create_symlink("GAME.BIN", s.dos / "VORMIX.EXE");
         // A link that stays inside the DOS directory is followed, so the word goes into GAME.BIN.
         // VORMIX.EXE remains a kept path and must still be the same link after the run.
         s.scored = s.dos / "GAME.BIN";
       }},
      {"VORMIX.EXE a dangling link", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::remove(s.dos / "VORMIX.EXE");
         // The target does not exist, so following the link finds nothing to read. The link must
         // survive as it is and not be replaced by a new program file.
         fs::create_symlink(s.base / "gone", s.dos / "VORMIX.EXE");
       }},
      {"VORMIX.EXE a link to itself", play(), 1, "no readable VORMIX.EXE in", Screen::not_found,
       [](Sandbox& s) {
         fs::remove(s.dos / "VORMIX.EXE");
         // Following this link ends in an error, not in a missing file, yet the player gets the
         // same message as for a missing one.
         fs::create_symlink("VORMIX.EXE", s.dos / "VORMIX.EXE");
       }},

      // The user data directory on a first run (no --dir): when it cannot hold VORMIX.EXE the game
      // still plays, and one line says the scores will not be kept.
      {"first run", play({}), 0, "", Screen::notice,
       [](Sandbox& s) {
         s.env["XDG_DATA_HOME"] = (s.base / "xdg").string();
         // Nothing exists below xdg yet, so the run has to make the directories and the file. As
         // there is no earlier content, the test expects a fresh program file instead of a changed
         // word.
         s.scored = s.base / "xdg" / "vormix-man" / "VORMIX.EXE";
       }},
      {"first run, data directory under a file", play({}), 0, NOT_KEPT, Screen::notice,
       [](Sandbox& s) { s.env["XDG_DATA_HOME"] = (s.dos / "VORMIX.EXE" / "data").string(); }},
      {"first run without a home", play({}), 0, "no home directory", Screen::notice,
       [](Sandbox& s) { s.env.erase("HOME"); }},
      {"first run, data directory not writable", play({}), 0, NOT_KEPT, Screen::notice,
       [](Sandbox& s) {
         fs::create_directory(s.base / "xdg");
         // The directory can be entered but nothing can be made in it, so the game's own directory
         // cannot be created there.
         fs::permissions(s.base / "xdg", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         s.env["XDG_DATA_HOME"] = (s.base / "xdg").string();
         keep(s, s.base / "xdg");
       },
       Who::unprivileged},
      {"first run, game directory there but not writable", play({}), 0, NOT_KEPT, Screen::notice,
       [](Sandbox& s) {
         fs::create_directories(s.base / "xdg" / "vormix-man");
         // Here the outer directory stays as it was made, and only the existing inner one refuses
         // new files, so the failure comes at a later step than in the case before.
         fs::permissions(s.base / "xdg" / "vormix-man",
                         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
         s.env["XDG_DATA_HOME"] = (s.base / "xdg").string();
         keep(s, s.base / "xdg" / "vormix-man");
       },
       Who::unprivileged},
      {"first run over a link left where the fresh file is made", play({}), 0, "", Screen::notice,
       [](Sandbox& s) {
         fs::create_directories(s.base / "xdg" / "vormix-man");
         write_file(s.base / "precious.txt", "not a game");
         // The link sits on the temporary name used while a fresh program file is made. Opening
         // that name for writing in the ordinary way would follow the link and overwrite
         // precious.txt.
         fs::create_symlink(s.base / "precious.txt", s.base / "xdg" / "vormix-man" / "VORMIX.EXE.new");
         s.env["XDG_DATA_HOME"] = (s.base / "xdg").string();
         // Together with scored below, this asks for both results: the foreign text unchanged and
         // a complete new program file beside the link.
         keep(s, s.base / "precious.txt");
         s.scored = s.base / "xdg" / "vormix-man" / "VORMIX.EXE";
       }},
      {"data directory holding a link out of it", play({}), 0, "", Screen::not_found,
       [](Sandbox& s) {
         fs::create_directories(s.base / "xdg" / "vormix-man");
         // The target is the sandbox's own VORMIX.EXE, a good program file and a kept path. The
         // link must be refused for leading out of the data directory, and the file behind it must
         // not change.
         fs::create_symlink(s.dos / "VORMIX.EXE", s.base / "xdg" / "vormix-man" / "VORMIX.EXE");
         s.env["XDG_DATA_HOME"] = (s.base / "xdg").string();
       }},
  };
  return all;
}

// Each search starts again at the beginning of the text, so a sandbox path must not itself contain
// a placeholder, or the loop would not end. For example, {base}/./out keeps its ./ and becomes the
// base path followed by /./out.
std::string replaced(std::string text, const Sandbox& s) {
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"{dos}", s.dos.string()}, {"{base}", s.base.string()}})
    for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), value);
  return text;
}

TEST(BadInput, NeverACrashNeverADamagedProgramFile) {
  const bool root = geteuid() == 0;
  const vormix::testing::ScratchDir scratch("bad-input");
  const fs::path& top = scratch.path;
  // This is mode 0755. When root runs the tests as NOBODY, that user must be able to pass through
  // the scratch directory to reach a sandbox.
  fs::permissions(top, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  std::vector<std::string> skipped;
  int n = 0;
  for (const Case& c : cases()) {
    // Adds the case's name to every failure reported inside this round of the loop, including
    // those from the helpers in after.
    SCOPED_TRACE(c.what);
    Sandbox s;
    // The number goes up for skipped cases too, so each case has a directory of its own and finds
    // no leftovers from another.
    s.base = top / std::to_string(++n);
    s.dos = s.base / "DOS";
    s.home = s.base / "home";
    fs::create_directories(s.dos);
    fs::create_directories(s.home);
    // The stored best of 0 is what makes the short game's 2 a new best. Set-ups that need another
    // outcome write a different word.
    write_file(s.dos / "VORMIX.EXE", vormix::frontend::fresh_program_file(0));
    // HOME points into the sandbox, so the settings and scores of whoever runs the tests play no
    // part.
    s.env = {{"HOME", s.home.string()}, {"PATH", "/usr/bin:/bin"}};
    // Options of the sanitizers are handed on, so a program built with them behaves as the
    // surrounding test run asks.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(name)) s.env[name] = v;
    // Added before the set-up, which may extend this list or replace it altogether.
    keep(s, s.dos / "VORMIX.EXE");
    if (c.setup) c.setup(s);
    std::optional<uid_t> uid;
    // Permission bits do not hold root back, so a case about a forbidden directory would prove
    // nothing if it ran as root.
    if (c.who == Who::unprivileged && root) uid = NOBODY;
    if (c.who == Who::someone_else) {
      if (root)
        uid = NOBODY;  // the file stays root's, writable by root only
      else
        s.skip = "needs root to run as a user other than the file's owner";
    }
    // Has to come after the set-up and the choice of user, as either can give the reason to skip.
    if (!s.skip.empty()) {
      skipped.push_back(std::string(c.what) + ": " + s.skip);
      continue;
    }
    if (uid) {
      // The other user needs a home and a DOS directory it may enter, and nothing more.
      EXPECT_EQ(chown(s.home.c_str(), *uid, *uid), 0) << s.home;
    }
    // The scored file has to change, so it cannot be among the paths that must not. A set-up can
    // name it without touching the default list.
    if (s.scored) s.kept.erase(std::remove(s.kept.begin(), s.kept.end(), *s.scored), s.kept.end());
    // Snapshots and kept paths are matched by index later, so the list must not change from here
    // on.
    std::vector<Snapshot> before;
    for (const fs::path& p : s.kept) before.push_back(snapshot(p));
    // An empty text stands for a file that the run itself has to make, and it selects the expected
    // content below.
    const std::string scored_before = s.scored ? contents(*s.scored) : "";

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(replaced(a, s));
    const Outcome o = vormix::testing::run_program(args, s.env, uid);

    // A hang ends the whole test, since ASSERT leaves this function: the remaining cases would
    // otherwise each risk the same wait. The other checks here let the loop go on.
    ASSERT_FALSE(o.hung);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (*c.err == '\0') {
      EXPECT_EQ(o.err, "");
    } else {
      // The expected piece goes through the same replacement as the arguments, so a message can be
      // checked together with its full path.
      EXPECT_NE(o.err.find(replaced(c.err, s)), std::string::npos) << o.err;
      // The last character is left out because it is the line break that the checks below require.
      // Bytes of 0x80 and above are negative where char is signed; ch >= 0 keeps letters outside
      // ASCII from counting as control characters.
      EXPECT_TRUE(std::none_of(o.err.begin(), o.err.end() - 1, [](char ch) { return ch >= 0 && ch < 0x20; }))
          << "control characters shown escaped: " << o.err;
      // Exactly one line break, and it comes last: so a message is neither split nor left without
      // its end.
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << "one line: " << o.err;
      EXPECT_EQ(o.err.back(), '\n');
    }
    switch (c.screen) {
      case Screen::none: EXPECT_EQ(o.out, ""); break;
      case Screen::notice:
        EXPECT_NE(o.out.find(NOTICE), std::string::npos) << o.out;
        // A best that was not kept is not said to be kept.
        EXPECT_EQ(o.out.find("could not be kept in VORMIX.EXE") != std::string::npos,
                  o.err.find("not kept") != std::string::npos)
            << o.out;
        break;
      case Screen::not_found: EXPECT_NE(o.out.find(NOT_FOUND), std::string::npos) << o.out; break;
    }
    // Compared before after runs, because that check may start the program a second time.
    for (size_t i = 0; i < s.kept.size(); ++i) EXPECT_TRUE(snapshot(s.kept[i]) == before[i]) << s.kept[i];
    if (c.after) c.after(s);
    if (s.scored) {
      // The new word 2 in the last two bytes, every other byte as it was; a file made by this run
      // is a fresh one, whose 10 the game's 2 does not beat.
      const std::string after = contents(*s.scored);
      // For an existing file the last two bytes are cut off and replaced by 02 00. The zero is
      // added as a character of its own, since a string literal would end at it and the expected
      // text would be one byte short.
      const std::string expected = scored_before.empty() ? vormix::frontend::fresh_program_file(10)
                                                         : scored_before.substr(0, scored_before.size() - 2) + "\x02" + '\0';
      EXPECT_EQ(after, expected) << *s.scored;
    }
  }
  // Skipped cases do not fail the test, so their reasons are printed to show what a passing run
  // without root has left unchecked.
  for (const std::string& why : skipped) std::printf("skipped: %s\n", why.c_str());
}

}  // namespace
