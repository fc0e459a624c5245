#include "common/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace vormix::frontend {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (dir / "vormix.conf").string();
  }
  void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The options for a command line plus this file.
  Options load(std::vector<const char*> args, std::vector<std::string>& problems) {
    args.insert(args.begin(), "vormix");
    args.push_back("--config");
    args.push_back(path.c_str());
    Options o;
    std::string message;
    EXPECT_EQ(parse_options(static_cast<int>(args.size()), args.data(), o, message), ParseOutcome::run) << message;
    load_settings(o, problems);
    return o;
  }

  const vormix::testing::ScratchDir scratch{"settings"};
  const fs::path dir = scratch.path;
  std::string path;
};

TEST_F(SettingsFileTest, TheCommandLineWinsOverTheFileAndTheFileOverTheDefaults) {
  write("[window]\nscale = 3\nfullscreen = yes\naspect = square\nvolume = 40\nmute = on\npause_on_focus_loss = false\n"
        "integer_scale = 1\n[game]\ndir = " + dir.string() + "\n[keys]\nup = I\n");
  std::vector<std::string> problems;
  const Options file_only = load({}, problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(file_only.scale, 3);
  EXPECT_TRUE(file_only.fullscreen && file_only.square_pixels && file_only.mute && file_only.integer_scale);
  EXPECT_FALSE(file_only.pause_on_focus_loss);
  EXPECT_EQ(file_only.volume, 40);
  EXPECT_EQ(file_only.dir.value_or(""), dir.string());
  ASSERT_EQ(file_only.key_settings.size(), 1u);
  EXPECT_EQ(file_only.key_settings[0].action, "up");
  EXPECT_EQ(file_only.key_settings[0].keys, "I");
  EXPECT_EQ(file_only.key_settings[0].line, 12);

  const Options both = load({"--scale", "2", "--aspect", "4:3", "--volume", "90", "--dir", "/"}, problems);
  EXPECT_EQ(both.scale, 2);
  EXPECT_FALSE(both.square_pixels);
  EXPECT_EQ(both.volume, 90);
  EXPECT_EQ(both.dir.value_or(""), "/");
  EXPECT_TRUE(both.mute) << "what the command line leaves out still comes from the file";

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
  const Options o = load({"--volume", "30"}, problems);
  const std::string text = settings_text(o);
  EXPECT_NE(text.find("scale = 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("volume = 30\n"), std::string::npos) << text;
  write(text);
  const Options again = load({}, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(settings_text(again), text);
}

TEST_F(SettingsFileTest, WritingBackKeepsThePlayersLinesAndReplacesTheFileWhole) {
  const std::string mine = "; mine\n[keys]\nup = I\n\n[window]\n# big\nscale = 3\nvolume=50 ; quiet\n\n[game]\ndir =\n";
  write(mine);
  std::string error;
  ASSERT_TRUE(write_window_settings(path, {{"volume", "70"}, {"fullscreen", "true"}}, error)) << error;
  EXPECT_EQ(read(), "; mine\n[keys]\nup = I\n\n[window]\n# big\nscale = 3\nvolume= 70 ; quiet\nfullscreen = true\n\n"
                    "[game]\ndir =\n");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u) << "no new file left beside it";

  // No file yet (and no directory): one is made with the section.
  const std::string fresh = (dir / "new" / "vormix.conf").string();
  ASSERT_TRUE(write_window_settings(fresh, {{"mute", "true"}}, error)) << error;
  std::vector<std::string> problems;
  const SettingsFile f = read_settings_file(fresh, problems);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].section, "window");
  EXPECT_EQ(f.lines[0].key, "mute");
  EXPECT_EQ(f.lines[0].value, "true");

  // A file without a [window] section gets one at its end.
  write("[keys]\nup = I");
  ASSERT_TRUE(write_window_settings(path, {{"volume", "20"}}, error)) << error;
  EXPECT_EQ(read(), "[keys]\nup = I\n\n[window]\nvolume = 20\n");
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenWhereItLivesAndAnythingButAFileIsLeftAlone) {
  fs::create_directories(dir / "dotfiles");
  const fs::path real = dir / "dotfiles" / "vormix.conf";
  std::ofstream(real) << "[window]\nvolume = 10\n";
  fs::create_symlink(real, path);
  std::string error;
  ASSERT_TRUE(write_window_settings(path, {{"volume", "20"}}, error)) << error;
  EXPECT_TRUE(fs::is_symlink(path)) << "the link stays";
  std::ifstream in(real);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[window]\nvolume = 20\n");

  fs::remove(path);
  fs::create_symlink(dir / "nowhere", path);
  EXPECT_FALSE(write_window_settings(path, {{"volume", "20"}}, error));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  fs::remove(path);
  fs::create_directories(path);
  EXPECT_FALSE(write_window_settings(path, {{"volume", "20"}}, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(DefaultSettingsPath, XdgConfigHomeThenHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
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

}  // namespace
}  // namespace vormix::frontend
