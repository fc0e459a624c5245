// Our own 8 x 8 glyphs for code page 437: printable ASCII, 0xFE and the double-line box set.
#pragma once
#include <cstdint>

namespace vormix::platform {

// Eight rows, top first, bit 7 leftmost. Characters without a glyph of their own are blank.
const uint8_t* font_glyph(uint8_t ch);

// The Unicode code point of a code page 437 character (for printing the text screen).
char32_t cp437_to_unicode(uint8_t ch);

}  // namespace vormix::platform
