// The help's lines: the keys as bound, whole names only, each line within the picture's width,
// and the viewer's or practice's keys only where they act.
#include <gtest/gtest.h>

#include <algorithm>

#include "sdl/help_lines.h"

namespace vormix::frontend {
namespace {

KeyBindings bound(std::vector<KeySetting> settings) {
  Options options;
  options.key_settings = std::move(settings);
  std::vector<std::string> problems;
  KeyBindings keys = resolve_key_bindings(options, problems);
  EXPECT_TRUE(problems.empty());
  return keys;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HelpLines, TheDefaultKeysWholeAndWithinTheWidth) {
  const std::vector<std::string> lines = help_lines(bound({}), false, false);
  EXPECT_TRUE(has(lines, "STEER          UP DOWN LEFT RIGHT"));
  EXPECT_TRUE(has(lines, "VOLUME - +     F9 F10"));
  // Three break keys do not fit beside their name: the two that do, and no piece of the third.
  EXPECT_TRUE(has(lines, "END THE RUN    CTRL+C, CTRL+PAUSE"));
  EXPECT_TRUE(has(lines, "FULLSCREEN     F11, ALT+RETURN"));
  for (const std::string& l : lines) EXPECT_LE(l.size(), HELP_WIDTH) << l;
  // Twenty-one lines of nine pixels and the frame are all the picture's 200 lines hold.
  EXPECT_LE(help_lines(bound({}), true, false).size(), 21u);
}

TEST(HelpLines, ARebindingShowsAndAnInputWithoutKeysSaysSo) {
  const std::vector<std::string> lines = help_lines(bound({{"help", "F7", 1}, {"screenshot", "", 2}, {"up", "I", 3}}),
                                                    false, false);
  EXPECT_TRUE(has(lines, "THIS HELP      F7"));
  EXPECT_TRUE(has(lines, "SCREENSHOT     NO KEY"));
  EXPECT_TRUE(has(lines, "STEER          I DOWN LEFT RIGHT"));
}

TEST(HelpLines, TheViewersKeysInAReplayAndPracticesInPractice) {
  const KeyBindings keys = bound({});
  const auto game = help_lines(keys, false, false);
  const auto replay = help_lines(keys, true, false);
  const auto practice = help_lines(keys, false, true);
  EXPECT_FALSE(has(game, "REWIND         BACKSPACE"));
  EXPECT_FALSE(has(game, "SEEK BAR       B"));
  EXPECT_TRUE(has(replay, "SEEK - +       PAGEUP PAGEDOWN"));
  EXPECT_TRUE(has(replay, "SEEK BAR       B"));
  EXPECT_FALSE(has(replay, "REWIND         BACKSPACE")) << "practice's key does nothing in a replay";
  EXPECT_TRUE(has(replay, "TAKE OVER      F6"));
  EXPECT_TRUE(has(practice, "REWIND (HOLD)  BACKSPACE"));
  EXPECT_FALSE(has(practice, "TAKE OVER      F6"));
  EXPECT_EQ(replay.size(), game.size() + 6);
  EXPECT_EQ(practice.size(), game.size() + 3);
}

}  // namespace
}  // namespace vormix::frontend
