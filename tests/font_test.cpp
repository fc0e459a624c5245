/*
 * Checks the font through font_glyph, whose result is read as eight bytes, one per pixel row, and
 * through cp437_to_unicode. The glyph tests compare rows and bits rather than whole expected
 * drawings, so a glyph may be redrawn as long as it stays distinct, on the baseline and joined to
 * its neighbours.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace vormix::platform {
namespace {

const uint8_t SPECIALS[] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xFE};

bool blank(uint8_t ch) {
  const uint8_t* g = font_glyph(ch);
  for (int r = 0; r < 8; ++r)
    if (g[r] != 0) return false;
  return true;
}

TEST(Font, EveryDrawnCharacterHasItsOwnGlyphAndTheRestAreBlank) {
  std::set<std::string> shapes;
  for (int ch = 0; ch < 256; ++ch) {
    const auto c = static_cast<uint8_t>(ch);
    // Space and 0x7F fall outside the range and must be blank. Code 0 does too: SPECIALS has no
    // terminator for memchr to find.
    const bool drawn = (ch > 0x20 && ch < 0x7F) || std::memchr(SPECIALS, ch, sizeof SPECIALS) != nullptr;
    EXPECT_EQ(blank(c), !drawn) << std::hex << ch;
    if (drawn) {
      // The explicit length 8 keeps zero rows, which would otherwise end the string early.
      EXPECT_TRUE(shapes.insert(std::string(reinterpret_cast<const char*>(font_glyph(c)), 8)).second)
          << "character " << std::hex << ch << " looks like another";
    }
  }
}

TEST(Font, LettersAndDigitsSitOnOneBaseline) {
  // Capitals and digits fill rows 0..6 and leave row 7 for descenders and the gap between lines.
  for (const char* set : {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789"})
    for (const char* p = set; *p; ++p) {
      const uint8_t* g = font_glyph(static_cast<uint8_t>(*p));
      EXPECT_NE(g[0], 0) << *p;
      EXPECT_NE(g[6], 0) << *p;
      EXPECT_EQ(g[7], 0) << *p;
    }
}

TEST(Font, FrameCharactersJoinUp) {
  // The horizontal bar meets the corners' bars, the vertical bar their uprights.
  const uint8_t* bar = font_glyph(0xCD);
  const uint8_t* top_left = font_glyph(0xC9);
  const uint8_t* top_right = font_glyph(0xBB);
  const uint8_t* upright = font_glyph(0xBA);
  for (int r = 0; r < 8; ++r) {
    // Bit 0x80 is the leftmost pixel, so a corner's right edge (0x01) touches the bar's left edge.
    EXPECT_EQ(bool(bar[r] & 0x80), bool(top_left[r] & 0x01)) << r;
    EXPECT_EQ(bool(bar[r] & 0x01), bool(top_right[r] & 0x80)) << r;
  }
  EXPECT_EQ(upright[0], top_left[7]);
  EXPECT_EQ(upright[0], top_right[7]);
  EXPECT_EQ(upright[7], font_glyph(0xC8)[0]);
  EXPECT_EQ(upright[7], font_glyph(0xBC)[0]);
}

TEST(Font, Cp437ToUnicode) {
  const struct {
    uint8_t ch;
    char32_t u;
  } cases[] = {{'A', U'A'}, {' ', U' '}, {'~', U'~'},      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xBB, U'\u2557'},
               {0xBA, U'\u2551'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xFE, U'\u25A0'}, {0x01, U' '}, {0xB0, U' '}};
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.ch), c.u) << int(c.ch);
}

}  // namespace
}  // namespace vormix::platform
