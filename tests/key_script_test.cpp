/*
 * Checks the key script parser: single names become scan code and character pairs, and a
 * comma-separated list of retrace:name items becomes keys in list order or an error text.
 */
#include "common/key_script.h"

#include <gtest/gtest.h>

namespace vormix::frontend {
namespace {

TEST(KeyScript, NamesGiveTheirScanCodesAndCharacters) {
  struct Case {
    const char* name;
    uint8_t scan, ch;
  };
  const Case cases[] = {
      {"up", 0x48, 0},    {"down", 0x50, 0},     {"left", 0x4B, 0},  {"right", 0x4D, 0},  {"kp8", 0x48, '8'},
      {"kp2", 0x50, '2'}, {"kp4", 0x4B, '4'},    {"kp6", 0x4D, '6'}, {"enter", 0x1C, 13}, {"esc", 0x01, 27},
      {"space", 0x39, ' '}, {"pgdn", 0x51, 0},   {"f1", 0x3B, 0},    {"f10", 0x44, 0},    {"1", 0x02, '1'},
      {"2", 0x03, '2'},   {"q", 0x10, 'q'},      {"Q", 0x10, 'Q'},   {"A", 0x1E, 'A'},    {",", 0x33, ','},
      {"!", 0x02, '!'},
  };
  for (const Case& c : cases) {
    const auto key = key_by_name(c.name);
    ASSERT_TRUE(key.has_value()) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
    EXPECT_EQ(key->ch, c.ch) << c.name;
  }
  // Names must match in full: "upp" does not pass for "up", and an empty name is no key.
  EXPECT_FALSE(key_by_name("f11").has_value());
  EXPECT_FALSE(key_by_name("").has_value());
  EXPECT_FALSE(key_by_name("upp").has_value());
}

TEST(KeyScript, ParsesListsInOrderIncludingACommaKey) {
  std::vector<ScriptedKey> keys;
  std::string error;
  // In "20:,,30:q" the first comma after the colon is the key itself and the second one separates
  // the items.
  ASSERT_TRUE(parse_key_script("10:up,20:,,30:q", keys, error)) << error;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].retrace, 10u);
  EXPECT_EQ(keys[0].key.scan, 0x48);
  EXPECT_EQ(keys[1].retrace, 20u);
  EXPECT_EQ(keys[1].key.ch, ',');
  EXPECT_EQ(keys[2].key.ch, 'q');
  // The vector still holds three keys here, so this also shows that a parse replaces the old
  // contents. An empty script is valid.
  ASSERT_TRUE(parse_key_script("", keys, error));
  EXPECT_TRUE(keys.empty());
}

TEST(KeyScript, MalformedItemsAreNamed) {
  // The long number has twenty digits and exceeds 64 bits, so it must be refused rather than
  // wrapped. Empty items fail both at the end and in the middle.
  const char* bad[] = {"up", "10", "x:up", "10:", "10:up,", "10:nokey", "-1:up", "10:up,20", ":up",
                       "99999999999999999999:up", "10:up,,20:down"};
  for (const char* list : bad) {
    std::vector<ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(parse_key_script(list, keys, error)) << list;
    EXPECT_NE(error.find("--keys"), std::string::npos) << list << ": " << error;
  }
}

}  // namespace
}  // namespace vormix::frontend
