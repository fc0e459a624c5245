/*
 * Checks how settings are read from a text file, merged with the command line and written back, by
 * comparing option values, messages and file bytes exactly. Apart from the default-path test, the
 * tests work in a scratch folder of their own: they put text at `path`, then either load it
 * through parse_options and load_settings or change it through write_window_settings. The larger
 * tests run tables of cases whose small functions make the file, and these rebuild the folder
 * before each case. Messages carry the file's path and line number, so changing a test's text can
 * shift the numbers it expects. Tests that set environment variables put them back before they
 * end.
 */
#include "common/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line endings are compared byte for byte. A file that cannot be opened
// gives an empty string, not a failure.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// gtest builds a new fixture object for each test, so no test sees the folder or file of another.
class SettingsFileTest : public ::testing::Test {
 protected:
  // Names the file without making it: a test that never calls write() starts with no settings
  // file.
  void SetUp() override {
    path = (dir / "vormix.conf").string();
  }
  // Replaces the whole text. The temporary stream is closed at the end of the statement, so the
  // bytes are in the file before the next call reads it.
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The options for a command line plus this file.
  Options load(std::vector<const char*> args, std::vector<std::string>& problems) {
    // Puts the program's name first, as argv[0], and the file last: load({"--scale", "2"}) parses
    // `vormix --scale 2 --config <path>`. The pointers go into `path` itself, which must not
    // change until parsing is done.
    args.insert(args.begin(), "vormix");
    args.push_back("--config");
    args.push_back(path.c_str());
    Options o;
    std::string message;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns Options.
    EXPECT_EQ(parse_options(static_cast<int>(args.size()), args.data(), o, message), ParseOutcome::run) << message;
    // The result of load_settings is dropped here; the test of refused files calls it directly to
    // check whether the run may go on.
    load_settings(o, problems);
    return o;
  }

  // Must stay declared before `dir`: members are initialised in the order of declaration, and
  // `dir` copies its path from here.
  const vormix::testing::ScratchDir scratch{"settings"};
  const fs::path dir = scratch.path;
  std::string path;
};

TEST_F(SettingsFileTest, TheCommandLineWinsOverTheFileAndTheFileOverTheDefaults) {
  // The switches use different spellings on purpose, yes, on, 1 and false, so one load covers them
  // all. The folder given for dir has to exist, as a missing one is reported as a problem.
  write("[window]\nscale = 3\nfullscreen = yes\naspect = square\nvolume = 40\nmute = on\npause_on_focus_loss = false\n"
        "integer_scale = 1\nrun_ahead = 2\n[game]\ndir = " + dir.string() + "\n[keys]\nup = I\n");
  std::vector<std::string> problems;
  const Options file_only = load({}, problems);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(file_only.scale, 3);
  EXPECT_TRUE(file_only.fullscreen && file_only.square_pixels && file_only.mute && file_only.integer_scale);
  EXPECT_FALSE(file_only.pause_on_focus_loss);
  EXPECT_EQ(file_only.volume, 40);
  EXPECT_EQ(file_only.dir.value_or(""), dir.string());
  ASSERT_EQ(file_only.key_settings.size(), 1u);
  EXPECT_EQ(file_only.key_settings[0].action, "up");
  EXPECT_EQ(file_only.key_settings[0].keys, "I");
  EXPECT_EQ(file_only.key_settings[0].line, 13);
  EXPECT_EQ(file_only.run_ahead, 2);

  // Each value differs from the file's, so a wrong order of precedence shows. The 0 for run-ahead,
  // against 2 in the file, checks that a zero on the command line counts as given.
  const Options both = load({"--scale", "2", "--aspect", "4:3", "--volume", "90", "--run-ahead", "0", "--dir", "/"}, problems);
  EXPECT_EQ(both.scale, 2);
  EXPECT_FALSE(both.square_pixels);
  EXPECT_EQ(both.volume, 90);
  EXPECT_EQ(both.run_ahead, 0);
  EXPECT_EQ(both.dir.value_or(""), "/");
  EXPECT_TRUE(both.mute) << "what the command line leaves out still comes from the file";

  // With the file gone and no other arguments, what is left are the built-in defaults. The one
  // message expected below also shows that the two earlier loads added none.
  fs::remove(path);
  const Options none = load({}, problems);
  EXPECT_EQ(none.scale, 0);
  EXPECT_EQ(none.volume, 100);
  EXPECT_TRUE(none.pause_on_focus_loss);
  ASSERT_EQ(problems.size(), 1u) << "a --config file that is not there is said";
  EXPECT_EQ(problems[0], "--config " + path + ": no such file; using the defaults");
}

TEST_F(SettingsFileTest, EachBadLineOrValueIsOneLineNamingFileLineAndKeyAndTheDefaultIsUsed) {
  write("# comment\n[window]\nscale = huge\nvolume = 101\nfullscreen = maybe\naspect = 16:9\nzoom = 2\n"
        "just words\n[game]\ndir = " + (dir / "missing").string() + "\n[sound]\nvolume = 3\n");
  std::vector<std::string> problems;
  const Options o = load({}, problems);
  // Order matters in this comparison. The line that cannot be parsed, 8, comes first because such
  // lines are reported while the file is read; the values are judged afterwards, in file order.
  const std::vector<std::string> expected = {
      path + ":8: not a setting (key = value) nor a [section]; ignored",
      path + ":3: scale: \"huge\" is not a whole number from 0 (as large as fits) to 16; using 0",
      path + ":4: volume: \"101\" is not a whole number from 0 to 100; using 100",
      path + ":5: fullscreen: \"maybe\" is not true or false; using false",
      path + ":6: aspect: \"16:9\" is not 4:3 or square; using 4:3",
      path + ":7: no setting \"zoom\" in [window]; ignored",
      path + ":10: dir: \"" + (dir / "missing").string() + "\" is not a directory; using the user data directory",
      path + ":12: volume: no section [sound] (there are [window], [game], [keys] and [pad]); ignored",
  };
  EXPECT_EQ(problems, expected);
  EXPECT_EQ(o.scale, 0);
  EXPECT_EQ(o.volume, 100);
  EXPECT_FALSE(o.dir.has_value());
}

TEST_F(SettingsFileTest, PrintedSettingsReadBackTheSame) {
  write("[window]\nscale = 4\nmute = true\naspect = square\n");
  std::vector<std::string> problems;
  // Mixes both sources: scale 4 comes from the file and volume 30 from the command line, and the
  // printed text must hold both.
  const Options o = load({"--volume", "30"}, problems);
  const std::string text = settings_text(o);
  EXPECT_NE(text.find("scale = 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("volume = 30\n"), std::string::npos) << text;
  write(text);
  // No arguments this time, so volume 30 can come only from the printed text.
  const Options again = load({}, problems);
  EXPECT_TRUE(problems.empty());
  // Comparing the printed texts covers every setting that settings_text prints, without naming
  // each here.
  EXPECT_EQ(settings_text(again), text);
}

TEST_F(SettingsFileTest, WritingBackKeepsThePlayersLinesAndReplacesTheFileWhole) {
  const std::string mine = "; mine\n[keys]\nup = I\n\n[window]\n# big\nscale = 3\nvolume=50 ; quiet\n\n[game]\ndir =\n";
  write(mine);
  std::string error;
  ASSERT_EQ(write_window_settings(path, {{"volume", "70"}, {"fullscreen", "true"}}, error), WriteBack::written) << error;
  // The value changes in place, keeping the missing space before `=` and the comment after it:
  // `volume=50 ; quiet` becomes `volume= 70 ; quiet`. The key that was not there goes after the
  // section's last setting, before the blank line that parts it from [game].
  EXPECT_EQ(read(), "; mine\n[keys]\nup = I\n\n[window]\n# big\nscale = 3\nvolume= 70 ; quiet\nfullscreen = true\n\n"
                    "[game]\ndir =\n");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u) << "no new file left beside it";

  // No file yet (and no directory): one is made with the section.
  const std::string fresh = (dir / "new" / "vormix.conf").string();
  // The folder `new` does not exist yet either, so the write has to make both it and the file.
  ASSERT_EQ(write_window_settings(fresh, {{"mute", "true"}}, error), WriteBack::written) << error;
  std::vector<std::string> problems;
  SettingsFile f;
  ASSERT_TRUE(read_settings_file(fresh, f, problems, error)) << error;
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].section, "window");
  EXPECT_EQ(f.lines[0].key, "mute");
  EXPECT_EQ(f.lines[0].value, "true");

  // A file without a [window] section gets one at its end.
  write("[keys]\nup = I");
  ASSERT_EQ(write_window_settings(path, {{"volume", "20"}}, error), WriteBack::written) << error;
  // The last line had no ending: it gets one first, then a blank line and the new section. Without
  // that, the header would run on from `up = I`.
  EXPECT_EQ(read(), "[keys]\nup = I\n\n[window]\nvolume = 20\n");
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenWhereItLivesAndAnythingButAFileIsLeftAlone) {
  fs::create_directories(dir / "dotfiles");
  const fs::path real = dir / "dotfiles" / "vormix.conf";
  std::ofstream(real) << "[window]\nvolume = 10\n";
  fs::create_symlink(real, path);
  std::string error;
  ASSERT_EQ(write_window_settings(path, {{"volume", "20"}}, error), WriteBack::written) << error;
  EXPECT_TRUE(fs::is_symlink(path)) << "the link stays";
  // Reads the target by its own name, so the test would notice if the text had gone somewhere
  // other than the file the link points to.
  std::ifstream in(real);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[window]\nvolume = 20\n");

  // A link to nothing differs from a path with nothing there: the latter gets a new file, while
  // this is refused and its target is not made.
  fs::remove(path);
  fs::create_symlink(dir / "nowhere", path);
  EXPECT_EQ(write_window_settings(path, {{"volume", "20"}}, error), WriteBack::refused);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  fs::remove(path);
  fs::create_directories(path);
  EXPECT_EQ(write_window_settings(path, {{"volume", "20"}}, error), WriteBack::refused);
  EXPECT_NE(error.find("a directory, not a file"), std::string::npos) << error;
}

// What the file holds, as the loader saw it: section, key, value, line.
using Seen = std::vector<std::tuple<std::string, std::string, std::string, int>>;

// Flattens the lines to tuples, which compare with == and which gtest can print when they differ.
Seen seen(const SettingsFile& f) {
  Seen out;
  for (const SettingLine& l : f.lines) out.emplace_back(l.section, l.key, l.value, l.line);
  return out;
}

// `settings` is what the reader alone yields, before values are judged, so a bad value such as an
// empty volume still appears there. `problems` is what a full load reports, from both reading and
// judging.
struct ParseCase {
  const char* what;
  std::string text;
  Seen settings;
  std::vector<std::string> problems;  // "{file}" stands for the file's path
};

TEST_F(SettingsFileTest, LinesAreReadWhateverTheirEndingAndLengthAndEveryMessageIsPrintable) {
  // 223 characters long, to go past 200 bytes in a single value.
  const std::string long_binding = "Up, Keypad 8, W, Down, Keypad 2, S, Left, Keypad 4, A, Right, Keypad 6, D, "
                                   "I, J, K, L, Home, End, Page Up, Page Down, Insert, Delete, Tab, Backspace, "
                                   "Keypad 1, Keypad 3, Keypad 7, Keypad 9, Keypad 5, Keypad 0, Return, Space";
  const std::vector<ParseCase> cases = {
      {"CR LF line endings", "[window]\r\nvolume = 40\r\n\r\n[keys]\r\nup = I\r\n",
       {{"window", "volume", "40", 2}, {"keys", "up", "I", 5}}, {}},
      {"CR line endings", "[window]\rmute = yes\r", {{"window", "mute", "yes", 2}}, {}},
      {"a byte-order mark", "\xEF\xBB\xBF[window]\nscale = 2\n", {{"window", "scale", "2", 2}}, {}},
      {"a comment after the value", "[window]\nvolume=50 ; quiet\nmute = on\t; muted\n",
       {{"window", "volume", "50", 2}, {"window", "mute", "on", 3}}, {}},
      {"a comment over 200 bytes", "; " + std::string(300, 'x') + "\n[window]\nvolume = 7\n",
       {{"window", "volume", "7", 3}}, {}},
      {"a binding over 200 bytes", "[keys]\nup = " + long_binding + "\n", {{"keys", "up", long_binding, 2}}, {}},
      {"a value on a line of its own", "[window]\nvolume =\n    90\n",
       {{"window", "volume", "", 2}},
       {"{file}:3: not a setting (key = value) nor a [section]; ignored",
        "{file}:2: volume: \"\" is not a whole number from 0 to 100; using 100"}},
      {"lines that are no setting", "[window\n=1\njust words\n[window]\nscale = 2\n",
       {{"window", "scale", "2", 5}},
       {"{file}:1: not a setting (key = value) nor a [section]; ignored (and 2 more such lines)"}},
      {"escape sequences in a key and a value", "[window]\n\x1b]0;owned\x07 = 1\nvolume = \x1b[2J\x9b\n",
       {{"window", "\x1b]0;owned\x07", "1", 2}, {"window", "volume", "\x1b[2J\x9b", 3}},
       {"{file}:2: no setting \"\\x1b]0;owned\\x07\" in [window]; ignored",
        "{file}:3: volume: \"\\x1b[2J\\x9b\" is not a whole number from 0 to 100; using 100"}},
      {"a control character in a section", "[\x1b[31m]\nx = 1\n", {{"\x1b[31m", "x", "1", 2}},
       {"{file}:2: x: no section [\\x1b[31m] (there are [window], [game], [keys] and [pad]); ignored"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    std::vector<std::string> problems;
    SettingsFile file;
    std::string refusal;
    // Bad lines do not make the reader fail: it returns true and lists them as problems. False is
    // for a file refused as a whole.
    ASSERT_TRUE(read_settings_file(path, file, problems, refusal)) << refusal;
    EXPECT_EQ(seen(file), c.settings);
    // The reader has already put its messages for bad lines in this list; the full load that
    // follows is to be judged by its own messages alone.
    problems.clear();
    load({}, problems);
    std::vector<std::string> expected;
    // Takes a copy, since replace() edits the string. Each expected message must contain {file}:
    // without it find() gives npos and replace() throws.
    for (std::string p : c.problems) expected.push_back(p.replace(p.find("{file}"), 6, path));
    EXPECT_EQ(problems, expected);
  }
}

// `make` runs twice for each case, once for the path given with --config and once for the default
// path, so it must work from its argument alone. `why` is the reason without the path before it or
// the ending after it.
struct FileCase {
  const char* what;
  std::function<void(const std::string& path)> make;
  const char* why;  // "" when the file is read
  bool missing = false;
};

// The file the player names and the one at the default path, when they are no settings file:
// never a hang, never an abort, never all the memory; one line saying why.
TEST_F(SettingsFileTest, AnythingButASmallTextFileIsRefusedInOneLineSayingWhy) {
  // Several of these would hang or never end if simply opened and read: a pipe with no writer
  // blocks, and /dev/zero has no end. The binary case passes its length, 5, because its zero bytes
  // would otherwise cut the string short. The pair around the limit shows that a file of exactly
  // SETTINGS_FILE_LIMIT bytes is still read.
  const std::vector<FileCase> cases = {
      {"a named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "a named pipe, not a regular file"},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, "a directory, not a file"},
      {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "a device, not a regular file"},
      {"a sparse file of 1 GB", [](const std::string& p) {
         std::ofstream(p) << "[window]\n";
         // Stretches the file to 2^30 bytes without writing them, so the case costs next to no
         // disk space.
         fs::resize_file(p, uintmax_t{1} << 30);
       }, "larger than 256 KB"},
      {"one byte over the limit", [](const std::string& p) { std::ofstream(p) << std::string(SETTINGS_FILE_LIMIT + 1, '\n'); },
       "larger than 256 KB"},
      {"the limit exactly", [](const std::string& p) { std::ofstream(p) << std::string(SETTINGS_FILE_LIMIT, '\n'); }, ""},
      {"a link to itself", [](const std::string& p) { fs::create_symlink(p, p); },
       "Too many levels of symbolic links"},
      {"a binary file", [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string("MZ\0\0\x90", 5); },
       "not a text file"},
      {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }, "", true},
      {"nothing there", [](const std::string&) {}, "", true},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty folder, because mkfifo and create_symlink fail when the name
    // is taken. remove_all deletes a link itself and leaves its target alone.
    fs::remove_all(dir);
    fs::create_directories(dir / "vormix-man");
    const std::string at_default = (dir / "vormix-man" / "vormix.conf").string();
    c.make(path);
    c.make(at_default);

    std::vector<std::string> problems;
    SettingsFile file;
    std::string refusal;
    // A file that is not there is no refusal: for the dangling link the call returns true with an
    // empty reason, and `exists` alone tells it from a file that was read.
    EXPECT_EQ(read_settings_file(path, file, problems, refusal), *c.why == '\0');
    EXPECT_EQ(refusal, *c.why == '\0' ? "" : path + ": " + c.why);
    EXPECT_EQ(file.exists, *c.why == '\0' && !c.missing);

    // Named with --config: the run must not go on.
    problems.clear();
    Options named;
    std::vector<const char*> args = {"vormix", "--config", path.c_str()};
    std::string message;
    ASSERT_EQ(parse_options(3, args.data(), named, message), ParseOutcome::run);
    // False tells the caller to stop. That is expected for a refused file, but not for a missing
    // one, which gives a message and lets the run go on with the defaults.
    const bool go_on = load_settings(named, problems);
    EXPECT_EQ(go_on, *c.why == '\0');
    std::vector<std::string> expected;
    if (*c.why != '\0') expected = {"--config " + path + ": " + c.why};
    else if (c.missing) expected = {"--config " + path + ": no such file; using the defaults"};
    EXPECT_EQ(problems, expected);

    // At the default path: a warning at most.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. After that `xdg` is only
    // tested for null, to tell a variable that was unset from an empty one.
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    problems.clear();
    // Left as constructed, with no --config, so load_settings looks at the default path under the
    // folder just set.
    Options plain;
    EXPECT_TRUE(load_settings(plain, problems));
    if (xdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    expected.clear();
    // A refused file here costs a warning and the defaults, and a missing one is not mentioned at
    // all, unlike a missing file named with --config.
    if (*c.why != '\0') expected = {at_default + ": " + c.why + "; using the defaults"};
    EXPECT_EQ(problems, expected);
  }
}

// `after` counts only for written cases. There a null pointer stands for the text with the long
// comment, which is built at run time and so cannot be a literal in the table. An empty `message`
// matches any text.
struct WriteCase {
  const char* what;
  std::function<void(const std::string& path)> make;
  WriteBack outcome;
  const char* message;     // a piece of it; "" when written
  const char* after = "";  // the file's text once written; "" for as it was
  bool needs_root = false;
};

// The write-back goes only into the user's own, writable file that reads as a settings file;
// whatever it writes keeps the file's line endings, long lines, permissions and owner; whatever
// it refuses is left exactly as it was, and nothing is left beside it.
TEST_F(SettingsFileTest, WriteBackOnlyIntoTheUsersOwnSettingsFileKeepingWhatItIs) {
  const std::string long_comment = "; " + std::string(250, '=');
  const std::vector<WriteCase> cases = {
      {"CR LF line endings", [](const std::string& p) { std::ofstream(p) << "[window]\r\nvolume = 10\r\n"; },
       WriteBack::written, "", "[window]\r\nvolume = 20\r\nmute = true\r\n"},
      {"a last line without its ending", [](const std::string& p) { std::ofstream(p) << "[window]\nvolume = 10"; },
       WriteBack::written, "", "[window]\nvolume = 20\nmute = true\n"},
      {"lines over 200 bytes",
       [&](const std::string& p) { std::ofstream(p) << long_comment << "\n[window]\nvolume = 10\n"; },
       WriteBack::written, "", nullptr},
      {"mode 0600", [](const std::string& p) {
         std::ofstream(p) << "[window]\n";
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
       }, WriteBack::written, "", "[window]\nvolume = 20\nmute = true\n"},
      {"mode 0444", [](const std::string& p) {
         std::ofstream(p) << "[window]\nvolume = 10\n";
         // Not marked needs_root, so the same outcome is expected when the tests run as root, whom
         // the mode bits alone would not keep from writing.
         fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }, WriteBack::read_only, "is read-only"},
      {"a password file", [](const std::string& p) {
         std::ofstream(p) << "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
       }, WriteBack::refused, "not all settings (line 1 is none)"},
      {"a value on a line of its own", [](const std::string& p) { std::ofstream(p) << "[window]\nvolume =\n    90\n"; },
       WriteBack::refused, "not all settings (line 3 is none)"},
      {"a named pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, WriteBack::refused,
       "a named pipe, not a regular file"},
      {"a file over the limit", [](const std::string& p) { std::ofstream(p) << std::string(SETTINGS_FILE_LIMIT + 1, '#'); },
       WriteBack::refused, "larger than 256 KB"},
      {"a link to itself", [](const std::string& p) { fs::create_symlink(p, p); }, WriteBack::refused,
       "Too many levels of symbolic links"},
      {"another user's file", [](const std::string& p) {
         std::ofstream(p) << "[window]\nvolume = 10\n";
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       }, WriteBack::refused, "not the user's own file", "", true},
      {"the user's file of another group", [](const std::string& p) {
         std::ofstream(p) << "[window]\nvolume = 10\n";
         // The owner stays the user and only the group changes, so the write must go ahead; the
         // group check below then shows that the file kept its group.
         ASSERT_EQ(::chown(p.c_str(), ::geteuid(), 65534), 0);
       }, WriteBack::written, "", "[window]\nvolume = 20\nmute = true\n", true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) {
      // Passes over this one case. GTEST_SKIP would return from the test and drop the cases after
      // it.
      std::printf("skipped: %s: only root can give a file away\n", c.what);
      continue;
    }
    fs::remove_all(dir);
    fs::create_directories(dir / "real");
    // Through a link, as a player who keeps his settings elsewhere has it.
    const std::string real = (dir / "real" / "vormix.conf").string();
    // Made before its target exists, which a symbolic link allows; `make` then fills in the real
    // path.
    fs::create_symlink(real, path);
    c.make(real);
    struct stat before {};
    // lstat describes a link itself. With stat, the link to itself would fail and there would be
    // nothing to compare.
    const bool existed = ::lstat(real.c_str(), &before) == 0;
    // Reads regular files only, since opening the named pipe would block for want of a writer.
    const std::string old_text = S_ISREG(before.st_mode) ? read_text(real) : "";

    std::string message;
    EXPECT_EQ(write_window_settings(path, {{"volume", "20"}, {"mute", "true"}}, message), c.outcome);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    struct stat after {};
    ASSERT_EQ(::lstat(real.c_str(), &after) == 0, existed);
    // Holds for written files too: one put in place of the old must carry over its mode, owner and
    // group.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.outcome != WriteBack::written) {
      // The same inode means the file was not swapped for a copy, which equal text alone would not
      // show.
      EXPECT_EQ(after.st_ino, before.st_ino) << "left as it was";
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(read_text(real), old_text);
      }
    } else if (c.after != nullptr) {
      EXPECT_EQ(read_text(real), c.after);
    } else {
      EXPECT_EQ(read_text(real), long_comment + "\n[window]\nvolume = 20\nmute = true\n");
    }
    EXPECT_TRUE(fs::is_symlink(path));
    std::vector<std::string> left;
    // Looks in the folder of the link's target, not in that of the link.
    for (const auto& e : fs::directory_iterator(dir / "real")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vormix.conf"}) << "nothing left beside it";
  }
}

// An edit made by the player while the settings are written back is never lost: the file is
// compared with what was read just before the new one takes its place, and merged again.
TEST_F(SettingsFileTest, AnEditMadeWhileTheSettingsAreWrittenIsKept) {
  write("[window]\nvolume = 10\n");
  int edits = 0;
  std::string message;
  // write_window_settings calls this before the new file takes the old one's place. It counts each
  // call but edits on the first only, so `edits` is the number of rounds.
  const auto edit_once = [&] {
    if (edits++ == 0) std::ofstream(path, std::ios::app) << "\n[keys]\nup = I\n";
  };
  ASSERT_EQ(write_window_settings(path, {{"volume", "20"}}, message, edit_once), WriteBack::written) << message;
  EXPECT_EQ(read(), "[window]\nvolume = 20\n\n[keys]\nup = I\n");
  // The first round finds the player's added lines and merges again; the second finds nothing
  // changed and finishes.
  EXPECT_EQ(edits, 2) << "merged once more";

  // An edit replacing the file (as editors save) counts too, even with the same text.
  write("[window]\nvolume = 10\n");
  edits = 0;
  // The rename puts another file with the same bytes at `path`, so comparing text alone would miss
  // it. The second round expected below shows that it was noticed.
  const auto replace_once = [&] {
    if (edits++ > 0) return;
    const std::string other = path + ".saved";
    std::ofstream(other) << "[window]\nvolume = 10\n";
    fs::rename(other, path);
  };
  ASSERT_EQ(write_window_settings(path, {{"volume", "30"}}, message, replace_once), WriteBack::written) << message;
  EXPECT_EQ(read(), "[window]\nvolume = 30\n");
  EXPECT_EQ(edits, 2);

  // A file that never stops changing is left to whoever changes it.
  write("[window]\nvolume = 10\n");
  int n = 0;
  // Appends a new line at each call, so no round ever finds the file as it was read. The write has
  // to give up after some rounds instead of trying for ever.
  const auto edit_always = [&] { std::ofstream(path, std::ios::app) << "# edit " << ++n << "\n"; };
  EXPECT_EQ(write_window_settings(path, {{"volume", "40"}}, message, edit_always), WriteBack::refused);
  EXPECT_NE(message.find("kept changing"), std::string::npos) << message;
  EXPECT_EQ(read().find("volume = 40"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"vormix.conf"});
}

// What a write-back killed between naming its new file and renaming it left is removed by the
// next one, once its maker is gone; nothing else beside the file is touched.
TEST_F(SettingsFileTest, ANewFileLeftByAKilledWriteBackIsRemovedByTheNextOne) {
  // Gets a process id that belonged to a real process and is now free. Waiting for the child
  // matters: until it is reaped, its id still exists. _exit keeps the child from running the
  // parent's exit handlers or flushing its copied buffers.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  write("[window]\nvolume = 10\n");
  // Only the first should go. The second carries the id of a living process, the parent; the third
  // has no id at all; the fourth has the dead id but lacks the number after it.
  const std::vector<std::string> names = {"vormix.conf.new-" + std::to_string(gone) + "-0",
                                          "vormix.conf.new-" + std::to_string(getppid()) + "-0",
                                          "vormix.conf.new-notes", "vormix.conf.new-" + std::to_string(gone)};
  for (const std::string& n : names) std::ofstream(dir / n) << "[window]\nvolume = 99\n";
  std::string message;
  ASSERT_EQ(write_window_settings(path, {{"volume", "20"}}, message), WriteBack::written) << message;
  EXPECT_EQ(read(), "[window]\nvolume = 20\n");
  EXPECT_FALSE(fs::exists(dir / names[0])) << "its maker is gone";
  for (size_t i = 1; i < names.size(); ++i) EXPECT_TRUE(fs::exists(dir / names[i])) << names[i];
}

// Needs no fixture, as it compares paths as text and none of the folders has to exist.
TEST(DefaultSettingsPath, XdgConfigHomeThenHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Both old values are copied before the first setenv, as the pointers from getenv may not
  // outlive it.
  const std::string saved_xdg = xdg ? xdg : "";
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(default_settings_path(), "/cfg/vormix-man/vormix.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  ::setenv("HOME", "/home/p", 1);
  EXPECT_EQ(default_settings_path(), "/home/p/.config/vormix-man/vormix.conf");
  if (xdg) ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST_F(SettingsFileTest, PictureAndInputDisplayComeFromTheFileUnlessTheCommandLineGivesThem) {
  write("[window]\npicture = scanlines\ninput_display = yes\n");
  std::vector<std::string> problems;
  const Options file_only = load({}, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_TRUE(file_only.scanlines && file_only.input_display);
  // Only picture is given, so scanlines goes off while input_display still comes from the file.
  const Options both = load({"--picture", "sharp"}, problems);
  EXPECT_FALSE(both.scanlines);
  EXPECT_TRUE(both.input_display);

  write("[window]\npicture = crt\ninput_display = maybe\n");
  problems.clear();
  const Options bad = load({}, problems);
  const std::vector<std::string> expected = {
      path + ":2: picture: \"crt\" is not sharp or scanlines; using sharp",
      path + ":3: input_display: \"maybe\" is not true or false; using false",
  };
  EXPECT_EQ(problems, expected);
  // Both fall back to false, the default, and not to the values the file held before.
  EXPECT_FALSE(bad.scanlines || bad.input_display);
}

}  // namespace
}  // namespace vormix::frontend
