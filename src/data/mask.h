// The 16 x 16 one-bit mask: 16 rows of 2 bytes, left byte first, bit 7 leftmost.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vormix::data {

struct Mask16 {
  std::array<uint8_t, 32> bytes{};
  constexpr uint16_t row(int r) const {
    return static_cast<uint16_t>(bytes[2 * r] << 8 | bytes[2 * r + 1]);
  }
};

// A mask from a picture of 16 rows of 16 characters: `on` is a set pixel, anything else clear.
constexpr Mask16 mask_from_art(const char* art, char on = '#') {
  Mask16 m{};
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (art[r * 16 + c] == on) m.bytes[2 * r + c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
  return m;
}

// An 8 x 8 tile layer from a picture of 8 rows of 8 characters.
constexpr std::array<uint8_t, 8> tile_from_art(const char* art, char on) {
  std::array<uint8_t, 8> t{};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (art[r * 8 + c] == on) t[r] |= static_cast<uint8_t>(0x80 >> c);
  return t;
}

}  // namespace vormix::data
