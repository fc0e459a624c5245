// The points pop-ups: white numbers on lines 5-9 of the 16 x 16 cell, centred, written with the
// 3 x 5 digits below and one clear column between digits.
#include <string_view>

#include "data/tables.h"

namespace vormix::data {
namespace {

constexpr int DIGIT_WIDTH = 4;  // 3 pixels and the space after them
constexpr int DIGIT_HEIGHT = 5;
constexpr int TOP_LINE = 5;

// The digits 0 to 9 side by side.
// clang-format off
constexpr std::string_view digit_strip[DIGIT_HEIGHT] = {
    "### .#. ### ### #.# ### ### ### ### ### ",
    "#.# ##. ..# ..# #.# #.. #.. ..# #.# #.# ",
    "#.# .#. ### ### ### ### ### ..# ### ### ",
    "#.# .#. #.. ..# ..# ..# #.# ..# #.# ..# ",
    "### ### ### ### ..# ### ### ..# ### ### ",
};
// clang-format on

constexpr Mask16 number_mask(std::string_view number) {
  const int width = static_cast<int>(number.size()) * DIGIT_WIDTH - 1;
  const int left = (16 - width) / 2;
  Mask16 m{};
  for (size_t i = 0; i < number.size(); ++i) {
    const int glyph = (number[i] - '0') * DIGIT_WIDTH;
    for (int r = 0; r < DIGIT_HEIGHT; ++r)
      for (int c = 0; c < 3; ++c)
        if (digit_strip[r][glyph + c] == '#') {
          const int x = left + static_cast<int>(i) * DIGIT_WIDTH + c;
          m.bytes[2 * (TOP_LINE + r) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
  }
  return m;
}

}  // namespace

// In pop-up order: the four monsters, then the eight fruits.
const std::array<Mask16, 12> points_masks = {
    number_mask("200"),  number_mask("400"),  number_mask("800"),  number_mask("1600"),
    number_mask("100"),  number_mask("200"),  number_mask("500"),  number_mask("1000"),
    number_mask("2000"), number_mask("5000"), number_mask("7500"), number_mask("9000"),
};

}  // namespace vormix::data
