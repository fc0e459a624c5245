#include <gtest/gtest.h>

#include "board/player_name.h"

namespace vormix::board {
namespace {

struct NameCase {
  const char* given;
  const char* stored;  // null: refused
};

TEST(PlayerName, NormalisesOrRefuses) {
  const NameCase cases[] = {
      {"jon", "jon"},
      {"  jon  ", "jon"},
      {"a  b\t\tc", "a b c"},
      {"1234567890123456", "1234567890123456"},
      {"  1234567890123456  ", "1234567890123456"},
      {"12345678901234567", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"bad\nname", nullptr},
      {"esc\x1b[2J", nullptr},
      {"caf\xc3\xa9", nullptr},
      {"<b>&amp;</b>", "<b>&amp;</b>"},
  };
  for (const NameCase& c : cases) {
    std::string error;
    const std::optional<std::string> name = normalise_name(c.given, error);
    if (c.stored) {
      ASSERT_TRUE(name) << c.given << ": " << error;
      EXPECT_EQ(*name, c.stored);
    } else {
      EXPECT_FALSE(name) << c.given;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(PlayerName, AVeryLongNameIsRefusedWithoutReadingItAll) {
  std::string error;
  EXPECT_FALSE(normalise_name(std::string(100000, 'a'), error));
  EXPECT_NE(error.find("16"), std::string::npos);
}

}  // namespace
}  // namespace vormix::board
